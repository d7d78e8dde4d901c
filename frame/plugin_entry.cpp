// The two functions a host looks up in the library, and the plug-in record
// that connects it to the frame. Compiled into each deliverable, which supplies
// lumeqEffect().
#include "frame/action_dispatch.hpp"
#include "frame/effect_definition.hpp"
#include "frame/host_suites.hpp"
#include "frame/ofx_export.hpp"

extern "C" {

static void lumeqSetHost(OfxHost* host) { lumeq::setHost(host); }

static OfxStatus lumeqMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                OfxPropertySetHandle outArgs) {
    return lumeq::dispatchAction(lumeq::lumeqEffect(), action, handle, inArgs, outArgs);
}

}  // extern "C"

extern "C" LUMEQ_OFX_EXPORT int OfxGetNumberOfPlugins() { return 1; }

extern "C" LUMEQ_OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) {
    if (nth != 0) return nullptr;
    static OfxPlugin record{kOfxImageEffectPluginApi,
                            kOfxImageEffectPluginApiVersion,
                            lumeq::lumeqEffect().pluginIdentifier,
                            LUMEQ_VERSION_MAJOR,
                            LUMEQ_VERSION_MINOR,
                            &lumeqSetHost,
                            &lumeqMainEntry};
    return &record;
}
