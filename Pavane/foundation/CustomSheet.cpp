/*
 * Shows a window-modal dialog for a bound SheetDialogType and blurs the covered widget meanwhile.
 * CustomSheetMod::refresh() reads the binding and opens or closes the dialog to match; the
 * constructor runs it once, and later changes of the value take effect when it is called again. A
 * dismissal by the user goes the other way, writing none() into the binding, and closingByValue_
 * tells the two directions apart. sheet2() uses no dialog and stacks everything in one grid cell.
 */
#include "Pavane/foundation/CustomSheet.h"

#include "Pavane/foundation/Appearance.h"
#include "Pavane/foundation/VisualEffectView.h"

#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <QPainter>

#include <memory>

namespace pavane {

namespace {

class SheetDialog : public QDialog {
public:
    SheetDialog(QWidget* parent, QWidget* content) : QDialog(parent, Qt::Sheet) {
        setWindowModality(Qt::WindowModal);
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool dark = Appearance::of(this).isDarkMode();
        QColor tint = dark ? QColor(Qt::gray) : QColor(Qt::black);
        tint.setAlphaF(dark ? 0.1575f : 0.075f);
        p.fillRect(rect(), tint);
    }
};

}  // namespace

SheetDialogType SheetDialogType::view(std::function<QWidget*()> make) {
    SheetDialogType t;
    t.make_ = std::move(make);
    return t;
}

// Without a maker an empty widget is returned, so there is still something to lay out.
QWidget* SheetDialogType::asView() const { return make_ ? make_() : new QWidget; }

CustomSheetMod::CustomSheetMod(QWidget* content, Binding<SheetDialogType> sheet)
    : QObject(content), content_(content), sheet_(std::move(sheet)) {
    refresh();
}

CustomSheetMod::~CustomSheetMod() {
    if (dialog_) {
        // The finished handler can still run during this close; the flag keeps it from writing to
        // the binding.
        closingByValue_ = true;
        dialog_->close();
    }
}

double CustomSheetMod::blurRadius() const {
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(content_->graphicsEffect());
    return blur ? blur->blurRadius() : 0.0;
}

void CustomSheetMod::refresh() {
    const SheetDialogType value = sheet_.get();
    if (value.isShown()) {
        auto* blur = new QGraphicsBlurEffect(content_);
        blur->setBlurRadius(1.4);
        blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
        // The widget takes ownership of the effect and deletes the one it had, so repeated
        // refreshes leave a single blur.
        content_->setGraphicsEffect(blur);
        // A dialog that is already open is kept, with the content it was built with.
        if (!dialog_) {
            dialog_ = new SheetDialog(content_->window(), value.asView());
            dialog_->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog_, &QDialog::finished, this, [this] {
                content_->setGraphicsEffect(nullptr);
                // Dismissed by the user: the bound value follows.
                if (!closingByValue_) sheet_.set(SheetDialogType::none());
                closingByValue_ = false;
            });
            // open() returns at once, so the outcome arrives through finished and not as a return
            // value.
            dialog_->open();
        }
    } else {
        content_->setGraphicsEffect(nullptr);
        if (dialog_) {
            // Set before done(), because done() emits finished before it returns.
            closingByValue_ = true;
            dialog_->done(QDialog::Accepted);
        }
    }
}

CustomSheetMod* sheet(QWidget* view, SheetDialogType value) {
    // The getter's closure keeps the value alive as long as the binding. Since a dismissal leaves
    // it unchanged, a later refresh() shows the sheet again.
    auto held = std::make_shared<SheetDialogType>(std::move(value));
    // A constant value: nothing is written back.
    return new CustomSheetMod(view, Binding<SheetDialogType>{[held] { return *held; }, [](SheetDialogType) {}});
}

CustomSheetMod* sheet(QWidget* view, Binding<SheetDialogType> value) { return new CustomSheetMod(view, std::move(value)); }

QWidget* sheet2(QWidget* view, const SheetDialogType& value) {
    if (value.isNone()) return view;
    // Adding view to the layout below reparents it into the stack, so the caller must place the
    // returned widget where view was.
    auto* stack = new QWidget(view->parentWidget());
    auto* layout = new QGridLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 0, 0);
    layout->addWidget(new VisualEffectView(BlendingMode::withinWindow, GausianMaterial::m1_hudWindow, stack), 0, 0);
    QWidget* shown = value.asView();
    layout->addWidget(shown, 0, 0, Qt::AlignCenter);
    // All three widgets share one cell, so only sibling order decides which is on top.
    shown->raise();
    return stack;
}

}  // namespace pavane
