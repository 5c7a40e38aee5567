// A window root that rebuilds its content from scratch on every language change.

#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ObservesAppLanguage.h"

#include "Pavane/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(ObservesAppLanguageTest, EachLanguageChangeMakesTheContentAgainInTheNewLanguage) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/observes-language/defaults.json");
    lumbra::AppLanguage language(defaults);
    int made = 0;
    lumbra::ObservesAppLanguage root(language, [&] {
        ++made;
        return new QLabel(pavane::localizedQString("menu_whats_new"));
    });
    EXPECT_EQ(made, 1);
    QPointer<QWidget> first = root.content();
    ASSERT_TRUE(first);

    language.set(std::string("de"));
    EXPECT_EQ(made, 2);
    auto* label = qobject_cast<QLabel*>(root.content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Neuigkeiten"));
    EXPECT_EQ(label->parentWidget(), &root);
    // The old content goes on the next turn, so a control inside it may have made the change.
    EXPECT_TRUE(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    language.set(std::string("de"));  // no change, no rebuild
    EXPECT_EQ(made, 2);
    language.set(std::nullopt);
    EXPECT_EQ(made, 3);
    pavane::setForceCurrentLocale(std::nullopt);
}

}  // namespace
