// The message suite through the C ABI: messages kept with their instance (or
// the host for a null handle), the last error per rendering thread, persistent
// messages, and calls the suite must refuse.
#include <gtest/gtest.h>

#include <thread>

#include "tests/host/fake_plugin_fixture.hpp"

namespace lumeq::host::test {
namespace {

// Calls the message suite through its C function table with the handles a plug-in would hold, then
// looks at what the host side stored. The tests fetch the table with suite(), post through it, and
// check both the returned status and the message lists, so a call that answers correctly but
// stores the wrong text still fails. Later checks build on the posts made before them in the same
// test.
class MessageSuiteTest : public FakePluginTest {
protected:
    const OfxMessageSuiteV2* suite(int version) {
        return static_cast<const OfxMessageSuiteV2*>(host.fetchSuite(kOfxMessageSuite, version));
    }
    void* handle() { return instance->handle(); }
};

TEST_F(MessageSuiteTest, KeepsFormattedMessagesWithTheirInstance) {
    const OfxMessageSuiteV2* messages = suite(1);
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(suite(2), messages);  // version 1 is the start of version 2
    EXPECT_EQ(suite(3), nullptr);

    EXPECT_EQ(messages->message(handle(), kOfxMessageWarning, "w", "%d of %s", 3, "four"), kOfxStatOK);
    // A null id is accepted and stored as an empty string.
    EXPECT_EQ(messages->message(handle(), kOfxMessageError, nullptr, "side %d > %d", 20000, 16384), kOfxStatOK);
    // The null handle sends this one to the host's list, which is why four posts leave only three
    // messages with the instance.
    EXPECT_EQ(messages->message(nullptr, kOfxMessageLog, "load", "about the plug-in"), kOfxStatOK);
    EXPECT_EQ(messages->message(handle(), kOfxMessageQuestion, "q", "go on?"), kOfxStatReplyNo);

    const std::vector<PostedMessage> posted = instance->messages();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].type, kOfxMessageWarning);
    EXPECT_EQ(posted[0].id, "w");
    EXPECT_EQ(posted[0].text, "3 of four");
    EXPECT_EQ(posted[1].id, "");
    EXPECT_EQ(posted[1].text, "side 20000 > 16384");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "about the plug-in");
    // The question posted after the error does not replace it: only an error sets this text.
    EXPECT_EQ(instance->lastErrorOnThisThread(), "side 20000 > 16384");
}

TEST_F(MessageSuiteTest, RefusesWhatIsNotAMessage) {
    const OfxMessageSuiteV2* messages = suite(1);
    int notAnEffect = 0;
    EXPECT_EQ(messages->message(&notAnEffect, kOfxMessageError, "x", "lost"), kOfxStatErrBadHandle);
    EXPECT_EQ(messages->message(handle(), nullptr, "x", "no type"), kOfxStatErrValue);
    EXPECT_EQ(messages->message(handle(), kOfxMessageError, "x", nullptr), kOfxStatErrValue);
    // A descriptor is not an instance.
    EXPECT_EQ(messages->message(plugin->descriptor()->handle(), kOfxMessageError, "x", "early"), kOfxStatErrBadHandle);
    EXPECT_TRUE(instance->messages().empty());
    // One logged error for each of the four refused calls above.
    EXPECT_EQ(host.errors().size(), 4u) << host.errorReport();
}

// Frames rendering at once on several threads each get their own error; a
// new render on a thread forgets that thread's last one.
TEST_F(MessageSuiteTest, LastErrorBelongsToTheThreadThatPostedIt) {
    const OfxMessageSuiteV2* messages = suite(1);
    std::thread other([&] {
        messages->message(handle(), kOfxMessageError, nullptr, "other thread");
        // Checked inside the thread, because the text can be read only from the thread that posted
        // it.
        EXPECT_EQ(instance->lastErrorOnThisThread(), "other thread");
    });
    other.join();
    // Still empty here, although the instance did receive the other thread's error.
    EXPECT_EQ(instance->lastErrorOnThisThread(), "");
    messages->message(handle(), kOfxMessageError, nullptr, "this thread");
    messages->message(handle(), kOfxMessageWarning, nullptr, "only a warning");
    EXPECT_EQ(instance->lastErrorOnThisThread(), "this thread");

    // Starting a render clears the text, so a frame cannot report an error left by an earlier
    // frame on the same thread.
    instance->render(RenderArgs{});
    EXPECT_EQ(instance->lastErrorOnThisThread(), "");
}

TEST_F(MessageSuiteTest, PersistentMessageStaysUntilCleared) {
    const OfxMessageSuiteV2* messages = suite(2);
    EXPECT_EQ(messages->setPersistentMessage(handle(), kOfxMessageError, "p", "device %s", "lost"), kOfxStatOK);
    // An assertion, since the next line dereferences the message.
    ASSERT_TRUE(instance->persistentMessage());
    EXPECT_EQ(instance->persistentMessage()->text, "device lost");
    EXPECT_EQ(messages->clearPersistentMessage(handle()), kOfxStatOK);
    EXPECT_FALSE(instance->persistentMessage());
    int notAnEffect = 0;
    EXPECT_EQ(messages->clearPersistentMessage(&notAnEffect), kOfxStatErrBadHandle);
}

TEST_F(MessageSuiteTest, AFaultyHostCanWithholdIt) {
    // A host of its own, so the fault does not touch the fixture's host and instance.
    Host faulty;
    faulty.faults().missingSuites.insert(kOfxMessageSuite);
    EXPECT_EQ(faulty.fetchSuite(kOfxMessageSuite, 1), nullptr);
}

}  // namespace
}  // namespace lumeq::host::test
