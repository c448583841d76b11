/*
 * Checks that messages shown while a catcher lives are recorded with text and kind, that a nested
 * catcher takes them over for its own lifetime, and that the earlier hook then returns.
 */
#include "platform/MessageBox.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

TEST(MessageBox, CatcherRecordsTextAndKindThenRestores) {
    {
        testsupport::MessageBoxCatcher catcher;
        // Given no kind, the message must be recorded as an Error.
        ShowMessage(QStringLiteral("Невозможно открыть файл конфигурации программы"));
        ShowMessage(QStringLiteral("info"), MessageKind::Information);
        ASSERT_EQ(catcher.shown().size(), 2);
        EXPECT_EQ(catcher.shown()[0].text,
                  QStringLiteral("Невозможно открыть файл конфигурации программы"));
        EXPECT_EQ(catcher.shown()[0].kind, MessageKind::Error);
        EXPECT_EQ(catcher.shown()[1].kind, MessageKind::Information);
        {
            testsupport::MessageBoxCatcher inner;
            ShowMessage(QStringLiteral("nested"));
            EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("nested")});
        }
        // Sent once the inner catcher is gone, so it must land in the outer one.
        ShowMessage(QStringLiteral("after"));
        EXPECT_EQ(catcher.texts().last(), QStringLiteral("after"));
    }
    // With no catcher the hook is empty again.
    MessageBoxHook none = SetMessageBoxHook({});
    EXPECT_FALSE(static_cast<bool>(none));
}
