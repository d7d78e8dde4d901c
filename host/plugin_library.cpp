#include "host/plugin_library.hpp"

#include <string>

#include "host/bundle_layout.hpp"
#include "host/dynamic_library.hpp"
#include "host/host.hpp"

namespace lumeq::host {

namespace fs = std::filesystem;

fs::path resolvePluginBinary(const fs::path& bundleOrBinary) {
    std::error_code ec;
    if (fs::is_directory(bundleOrBinary, ec)) {
        // "X.ofx.bundle" holds Contents/<arch>/X.ofx.
        std::string name = bundleOrBinary.filename().string();
        if (name.empty()) name = bundleOrBinary.parent_path().filename().string();
        const std::string suffix = ".bundle";
        if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        const fs::path binary = bundleOrBinary / "Contents" / kBundleArchitecture / name;
        if (!fs::is_regular_file(binary, ec)) {
            throw HostError("no plug-in binary " + binary.string() + " in bundle " + bundleOrBinary.string());
        }
        return binary;
    }
    if (!fs::is_regular_file(bundleOrBinary, ec)) {
        throw HostError("no plug-in bundle or binary at " + bundleOrBinary.string());
    }
    return bundleOrBinary;
}

PluginLibrary::PluginLibrary(const fs::path& bundleOrBinary) : binary_(resolvePluginBinary(bundleOrBinary)) {
    std::string error;
    library_ = platform::openLibrary(binary_, error);
    if (library_ == nullptr) throw HostError("cannot load " + binary_.string() + ": " + error);
    numberOfPlugins_ = reinterpret_cast<int (*)()>(platform::findSymbol(library_, "OfxGetNumberOfPlugins"));
    getPlugin_ = reinterpret_cast<OfxPlugin* (*)(int)>(platform::findSymbol(library_, "OfxGetPlugin"));
    if (numberOfPlugins_ == nullptr || getPlugin_ == nullptr) {
        platform::closeLibrary(library_);
        throw HostError(binary_.string() + " does not export OfxGetNumberOfPlugins and OfxGetPlugin");
    }
}

PluginLibrary::~PluginLibrary() { platform::closeLibrary(library_); }

int PluginLibrary::numberOfPlugins() const { return numberOfPlugins_(); }

OfxPlugin* PluginLibrary::plugin(int nth) const { return getPlugin_(nth); }

}  // namespace lumeq::host
