// The suite tables (one source file each) and the registry of images
// handed out, shared by the host's sources.
#pragma once

#include <memory>
#include <string>

#include "frame/ofx_abi.hpp"
#include "host/image_buffer.hpp"
#include "host/property_set.hpp"

namespace lumeq::host {

class Host;
class Instance;

const OfxPropertySuiteV1& propertySuiteTable();
const OfxImageEffectSuiteV1& imageEffectSuiteTable();
const OfxParameterSuiteV1& parameterSuiteTable();
const OfxMessageSuiteV2& messageSuiteTable();  // served as version 1 and 2

// Reports a non-OK status to `host`, or to the fallback host when null.
void reportSuiteError(Host* host, const char* function, std::string detail, OfxStatus status);
// reportSuiteError, then `status`: a suite member's early return.
OfxStatus suiteFailure(Host* host, const char* function, std::string detail, OfxStatus status);
// A name as the suites' messages show it: in double quotes, or (null).
std::string quotedName(const char* name);

// An image handed to the plug-in by clipGetImage: its property set is the handle.
struct FetchedImage {
    FetchedImage(Host& host, Instance* instance, std::shared_ptr<ImageBuffer> buffer, std::string what);
    Host& host;
    Instance* instance;  // null once the instance is gone
    std::shared_ptr<ImageBuffer> buffer;
    PropertySet properties;
};

OfxPropertySetHandle registerImage(std::unique_ptr<FetchedImage> image);
// kOfxStatErrBadHandle for a handle that is not an outstanding image (released twice, made up).
OfxStatus releaseImage(OfxPropertySetHandle handle);
// Images still out when their instance or host goes away.
void forgetInstanceImages(const Instance* instance);
void forgetHostImages(const Host* host);

}  // namespace lumeq::host
