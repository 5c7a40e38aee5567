#pragma once

// A window-modal sheet driven by one value: SheetDialogType either makes the widget to show or
// says that nothing is shown.
//
// sheet(view, value)    while the value is a view: a sheet on the widget's window showing it on a
//                       faint tint (dark: gray 0.1575, light: black 0.075), and the widget behind
//                       blurred by 1.4 px; `none` closes it. With a binding, a sheet the user
//                       dismisses (Escape) writes `none` back. Call refresh() after changing the
//                       bound value.
// sheet2(view, value)   the in-window variant: `none` gives the widget unchanged; a view gives a
//                       stack of the widget, a hud-window material and the shown widget.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace pavane {

class PAVANE_EXPORT SheetDialogType {
public:
    static SheetDialogType view(std::function<QWidget*()> make);
    static SheetDialogType none() { return SheetDialogType(); }

    bool isNone() const { return !make_; }
    bool isShown() const { return static_cast<bool>(make_); }
    // A new widget to put on screen: the carried one, or an empty widget for `none`.
    QWidget* asView() const;

private:
    std::function<QWidget*()> make_;
};

class PAVANE_EXPORT CustomSheetMod : public QObject {
    Q_OBJECT
public:
    CustomSheetMod(QWidget* content, Binding<SheetDialogType> sheet);
    ~CustomSheetMod() override;

    // Shows or closes the sheet to match the bound value.
    void refresh();
    QDialog* dialog() const { return dialog_; }
    // The blur radius on the content now (1.4 while shown, else 0).
    double blurRadius() const;

private:
    QWidget* content_;
    Binding<SheetDialogType> sheet_;
    QPointer<QDialog> dialog_;
    bool closingByValue_ = false;
};

PAVANE_EXPORT CustomSheetMod* sheet(QWidget* view, SheetDialogType value);
PAVANE_EXPORT CustomSheetMod* sheet(QWidget* view, Binding<SheetDialogType> value);
PAVANE_EXPORT QWidget* sheet2(QWidget* view, const SheetDialogType& value);

}  // namespace pavane
