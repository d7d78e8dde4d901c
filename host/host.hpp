// Lumeq's own OFX image-effect host: serves the property, image-effect and
// parameter suites (version 1) and the message suite (versions 1 and 2) to plug-ins loaded from bundles, and can play a
// faulty host for tests.
//
// Typical use:
//   lumeq::host::Host host;
//   auto plugin = host.loadPlugin("build/bundles/QYXPixelSort.ofx.bundle");
//   plugin->load(); plugin->describe(); plugin->describeInContext();
//   auto instance = plugin->createInstance();
//   instance->userEdit("Preset", 3);
//   instance->render({...});
// Lifetimes: a Host outlives its Plugins, and a Plugin outlives its Instances.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "host/property_set.hpp"

namespace lumeq::host {

class Plugin;

// A host-side failure outside the OFX protocol: a bundle that cannot be found or
// loaded, a record with the wrong API, a control or clip name a caller got wrong.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ways the host misbehaves on purpose. Set them before loading the plug-in (the
// suites read them without a lock).
struct HostFaults {
    // fetchSuite returns null for these suite names.
    std::set<std::string, std::less<>> missingSuites;
    // The reason of the notification that follows a paramSetValue by the plug-in;
    // empty sends none. A host that reports the plug-in's own edits as
    // "OfxChangeUserEdited" is one a sound plug-in must not loop on.
    std::string pluginEditReason = kOfxChangePluginEdited;
};

// How the host tells its instances about edits.
enum class HostMode {
    // "OfxActionInstanceChanged" after every edit, one instance kept for the
    // effect's life: most compositors, and this host unless told otherwise.
    Notifying,
    // Edits are only stored, no change is ever reported, and a frame is
    // rendered by an instance made for it, with its controls set before it is
    // created (Plugin::renderInNewInstance): MLT's way, under Kdenlive and Shotcut.
    Quiet,
};

// A suite call that returned something other than kOfxStatOK to the plug-in.
struct SuiteError {
    std::string function;  // "propGetString", "paramSetValue", ...
    std::string detail;  // the property, control or clip concerned, and where
    OfxStatus status;
};

// A message the plug-in posted through the message suite.
struct PostedMessage {
    std::string type;  // "OfxMessageError", "OfxMessageWarning", ...
    std::string id;  // may be empty
    std::string text;
};

struct SuiteRequest {
    std::string name;
    int version;
    bool served;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostFaults& faults() { return faults_; }
    const HostFaults& faults() const { return faults_; }
    // Read without a lock: change it only while no other thread uses the host.
    HostMode mode() const { return mode_; }
    void setMode(HostMode mode) { mode_ = mode; }
    // The host's own description, handed over as OfxHost::host.
    PropertySet& properties() { return properties_; }
    OfxHost* record() { return &record_; }

    // Loads a bundle folder ("X.ofx.bundle") or a .ofx file, checks the record
    // of plug-in `index` and hands it this host (setHost). No action is sent yet.
    // Throws HostError.
    std::unique_ptr<Plugin> loadPlugin(const std::filesystem::path& bundleOrBinary, int index = 0);
    // The same for a record that lives in this process (host tests).
    std::unique_ptr<Plugin> adoptPlugin(OfxPlugin* record);

    // What OfxHost::fetchSuite answers; every request is recorded.
    const void* fetchSuite(std::string_view name, int version);
    std::vector<SuiteRequest> suiteRequests() const;

    // Every non-OK status a suite returned to a plug-in of this host.
    std::vector<SuiteError> errors() const;
    std::string errorReport() const;  // one line per error, for failure messages
    void clearErrors();
    void recordError(std::string_view function, std::string detail, OfxStatus status);

    // Messages posted with a null handle: about the plug-in, not an instance.
    void postMessage(PostedMessage message);
    std::vector<PostedMessage> messages() const;

    // Images handed out by clipGetImage over all instances.
    int outstandingImages() const { return outstanding_.load(); }
    std::uint64_t imagesFetched() const { return fetched_.load(); }
    void noteImageFetched();
    void noteImageReleased();

    // The suite tables exactly as a plug-in sees them.
    static const OfxPropertySuiteV1& propertySuite();
    static const OfxImageEffectSuiteV1& imageEffectSuite();
    static const OfxParameterSuiteV1& parameterSuite();
    static const OfxMessageSuiteV2& messageSuite();

    // The host that gets errors a suite cannot attribute (a null or foreign
    // handle): the most recently constructed live one.
    static Host* fallback();

private:
    HostFaults faults_;
    HostMode mode_ = HostMode::Notifying;
    PropertySet properties_;
    OfxHost record_;
    mutable std::mutex logMutex_;
    std::vector<SuiteRequest> requests_;
    std::vector<SuiteError> errors_;
    std::vector<PostedMessage> messages_;
    std::atomic<int> outstanding_{0};
    std::atomic<std::uint64_t> fetched_{0};
};

}  // namespace lumeq::host
