/*
 * Brackets each test with a load, describe and create sequence and its reverse, and sends both
 * render overloads through one image-leak check.
 */
#include "tests/render/render_fixture.hpp"

namespace lumeq::test {

void RenderFixture::SetUp() {
    plugin = host.loadPlugin(lumeq::test::bundlePath(bundle_));
    if (lyingHost_) {
        lies_ = std::make_unique<ImageLies>(host);
        // Must come before loadAndDescribe(), so the plug-in's first actions already see the
        // substitute host.
        plugin->record().setHost(lies_->record());
    }
    ASSERT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
    instance = plugin->createInstance();
    ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
}

void RenderFixture::TearDown() {
    instance.reset();
    plugin.reset();
    // Released after the plug-in, which was given its record; the error check comes last to
    // include errors raised during teardown.
    lies_.reset();
    if (expectNoSuiteErrors) {
        EXPECT_TRUE(host.errors().empty()) << host.errorReport();
    }
}

OfxStatus RenderFixture::render(std::shared_ptr<ImageBuffer> source, std::shared_ptr<ImageBuffer> output,
                                OfxRectI window) {
    host::RenderArgs args;
    args.window = window;
    // A null image gets no entry at all, rather than a null one.
    if (source) args.images["Source"] = std::move(source);
    if (output) args.images["Output"] = std::move(output);
    return render(args);
}

OfxStatus RenderFixture::render(const host::RenderArgs& args) {
    const OfxStatus status = instance->render(args);
    EXPECT_EQ(instance->outstandingImages(), 0) << "images of the render not given back";
    EXPECT_EQ(host.outstandingImages(), 0) << "images of the render not given back";
    return status;
}

}  // namespace lumeq::test
