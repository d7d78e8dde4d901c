#include "host/effect.hpp"

#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/standard_properties.hpp"

namespace lumeq::host {

Effect::Effect(Host& host, Instance* instance)
    : HandleObject(HandleTag::Effect), host_(host), instance_(instance),
      properties_(instance ? "effect instance" : "effect descriptor", PropertySet::Access::PluginWritable, &host),
      params_(host, *this) {}

Effect::~Effect() = default;

Effect* Effect::fromHandle(OfxImageEffectHandle handle) {
    return HandleObject::from<Effect>(handle, HandleTag::Effect);
}

Clip* Effect::clip(std::string_view name) const {
    for (const auto& c : clips_) {
        if (c->name() == name) return c.get();
    }
    return nullptr;
}

OfxStatus Effect::defineClip(std::string_view name, Clip** out) {
    if (clip(name) != nullptr) return kOfxStatErrExists;
    auto c = std::make_unique<Clip>(host_, *this, std::string(name), false);
    defineClipDescriptorProperties(c->properties(), name);
    *out = c.get();
    clips_.push_back(std::move(c));
    return kOfxStatOK;
}

void Effect::instantiateClipsFrom(const Effect& descriptor) {
    for (const auto& d : descriptor.clips()) {
        auto c = std::make_unique<Clip>(host_, *this, d->name(), true);
        c->properties().copyFrom(d->properties());
        defineClipInstanceProperties(c->properties());
        clips_.push_back(std::move(c));
    }
}

}  // namespace lumeq::host
