#include "host/host.hpp"

#include <algorithm>
#include <sstream>

#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "host/plugin_library.hpp"
#include "host/standard_properties.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {

std::mutex liveHostsMutex;
std::vector<Host*> liveHosts;

const void* fetchSuiteEntry(OfxPropertySetHandle hostProperties, const char* name, int version) {
    PropertySet* set = PropertySet::fromHandle(hostProperties);
    Host* host = set != nullptr ? set->host() : nullptr;
    if (host == nullptr || name == nullptr) {
        reportSuiteError(nullptr, "fetchSuite", "without a host property set or a suite name", kOfxStatErrBadHandle);
        return nullptr;
    }
    return host->fetchSuite(name, version);
}

}  // namespace

void reportSuiteError(Host* host, const char* function, std::string detail, OfxStatus status) {
    if (host == nullptr) host = Host::fallback();
    if (host != nullptr) host->recordError(function, std::move(detail), status);
}

OfxStatus suiteFailure(Host* host, const char* function, std::string detail, OfxStatus status) {
    reportSuiteError(host, function, std::move(detail), status);
    return status;
}

std::string quotedName(const char* name) { return std::string("\"") + (name ? name : "(null)") + "\""; }

Host::Host() : properties_("host properties", PropertySet::Access::ReadOnly, this) {
    defineHostProperties(properties_);
    record_.host = properties_.handle();
    record_.fetchSuite = &fetchSuiteEntry;
    std::lock_guard lock(liveHostsMutex);
    liveHosts.push_back(this);
}

Host::~Host() {
    forgetHostImages(this);
    std::lock_guard lock(liveHostsMutex);
    std::erase(liveHosts, this);
}

Host* Host::fallback() {
    std::lock_guard lock(liveHostsMutex);
    return liveHosts.empty() ? nullptr : liveHosts.back();
}

std::unique_ptr<Plugin> Host::loadPlugin(const std::filesystem::path& bundleOrBinary, int index) {
    auto library = std::make_shared<PluginLibrary>(bundleOrBinary);
    const int count = library->numberOfPlugins();
    if (index < 0 || index >= count) {
        throw HostError(library->binaryPath().string() + " has " + std::to_string(count) + " plug-ins, no index " +
                        std::to_string(index));
    }
    OfxPlugin* record = library->plugin(index);
    return std::make_unique<Plugin>(*this, record, std::move(library));
}

std::unique_ptr<Plugin> Host::adoptPlugin(OfxPlugin* record) { return std::make_unique<Plugin>(*this, record); }

const void* Host::fetchSuite(std::string_view name, int version) {
    const void* suite = nullptr;
    if (!faults_.missingSuites.contains(name)) {
        if (version == 1 && name == kOfxPropertySuite) suite = &propertySuiteTable();
        if (version == 1 && name == kOfxImageEffectSuite) suite = &imageEffectSuiteTable();
        if (version == 1 && name == kOfxParameterSuite) suite = &parameterSuiteTable();
        if ((version == 1 || version == 2) && name == kOfxMessageSuite) suite = &messageSuiteTable();
    }
    std::lock_guard lock(logMutex_);
    requests_.push_back({std::string(name), version, suite != nullptr});
    return suite;
}

std::vector<SuiteRequest> Host::suiteRequests() const {
    std::lock_guard lock(logMutex_);
    return requests_;
}

std::vector<SuiteError> Host::errors() const {
    std::lock_guard lock(logMutex_);
    return errors_;
}

std::string Host::errorReport() const {
    std::ostringstream out;
    for (const auto& e : errors()) out << e.function << " (" << e.detail << "): status " << e.status << '\n';
    return out.str();
}

void Host::clearErrors() {
    std::lock_guard lock(logMutex_);
    errors_.clear();
}

void Host::recordError(std::string_view function, std::string detail, OfxStatus status) {
    std::lock_guard lock(logMutex_);
    errors_.push_back({std::string(function), std::move(detail), status});
}

void Host::postMessage(PostedMessage message) {
    std::lock_guard lock(logMutex_);
    messages_.push_back(std::move(message));
}

std::vector<PostedMessage> Host::messages() const {
    std::lock_guard lock(logMutex_);
    return messages_;
}

void Host::noteImageFetched() {
    ++outstanding_;
    ++fetched_;
}

void Host::noteImageReleased() { --outstanding_; }

const OfxPropertySuiteV1& Host::propertySuite() { return propertySuiteTable(); }
const OfxImageEffectSuiteV1& Host::imageEffectSuite() { return imageEffectSuiteTable(); }
const OfxParameterSuiteV1& Host::parameterSuite() { return parameterSuiteTable(); }
const OfxMessageSuiteV2& Host::messageSuite() { return messageSuiteTable(); }

}  // namespace lumeq::host
