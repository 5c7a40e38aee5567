/*
 * Drives sheets shown over a widget from a SheetDialogType value, in two forms. sheet() opens a
 * dialog with a blur and can read and write the value through a binding, while sheet2() puts the
 * content in a stack around the view. For a none value the first opens no dialog and the second
 * returns the view itself.
 */
#include "Pavane/foundation/CustomSheet.h"
#include "Pavane/foundation/VisualEffectView.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using pavane::SheetDialogType;

SheetDialogType labelSheet() {
    return SheetDialogType::view([] { return new QLabel("Rename"); });
}

TEST(PavaneSheetTest, ValueDrivesTheSheetAndTheBlur) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    EXPECT_TRUE(SheetDialogType::none().isNone());
    EXPECT_FALSE(SheetDialogType::none().isShown());

    pavane::CustomSheetMod* none = pavane::sheet(&window, SheetDialogType::none());
    EXPECT_EQ(none->dialog(), nullptr);
    EXPECT_EQ(none->blurRadius(), 0);
    delete none;

    SheetDialogType value = labelSheet();
    pavane::CustomSheetMod* mod = pavane::sheet(&window, pavane::Binding<SheetDialogType>{[&] { return value; }, [&](SheetDialogType v) { value = v; }});
    ASSERT_NE(mod->dialog(), nullptr);
    EXPECT_TRUE(mod->dialog()->isVisible());
    EXPECT_DOUBLE_EQ(mod->blurRadius(), 1.4);
    EXPECT_NE(mod->dialog()->findChild<QLabel*>(), nullptr);

    // Dismissed by the user: the binding reads none and the blur goes.
    QTest::keyClick(mod->dialog(), Qt::Key_Escape);
    EXPECT_TRUE(value.isNone());
    EXPECT_EQ(mod->blurRadius(), 0);

    // The variable is changed directly, past the binding's setter, so refresh() is what makes the
    // sheet read it again.
    value = labelSheet();
    mod->refresh();
    ASSERT_NE(mod->dialog(), nullptr);
    value = SheetDialogType::none();
    mod->refresh();
    EXPECT_TRUE(value.isNone());
    EXPECT_EQ(mod->blurRadius(), 0);
}

TEST(PavaneSheetTest, InWindowVariant) {
    QWidget* view = new QWidget;
    EXPECT_EQ(pavane::sheet2(view, SheetDialogType::none()), view);
    QWidget* stack = pavane::sheet2(view, labelSheet());
    EXPECT_NE(stack, view);
    // The stack becomes the view's parent, so deleting the stack below deletes the view as well.
    EXPECT_EQ(view->parentWidget(), stack);
    EXPECT_NE(stack->findChild<pavane::VisualEffectView*>(), nullptr);
    EXPECT_NE(stack->findChild<QLabel*>(), nullptr);
    delete stack;
}

}  // namespace
