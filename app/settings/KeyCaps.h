#pragma once

// The key caps of the Shortcuts page. ButtnToggle draws one modifier of the recorded shortcut
// (lit blue when it is part of it, grey otherwise), ButtnCustom the shortcut's key with its name
// (blue); in edit mode both blink between blue and grey every 0.5 s (BlinkingControlBg). OrangeBtn
// is the small static cap of the in-app shortcut rows. The caps hold no state and ignore clicks;
// the page redraws them with new values. The labels name the keys as Linux keyboards print them:
// Command is "super", Option "alt", Control "ctrl". Main thread.

#include <QString>
#include <QWidget>

class QLabel;

namespace lumbra {

class BlinkingControlBg;

enum class KeyboardKey { shift, cmd, ctrl, option };

QString symbol(KeyboardKey key);
QString label(KeyboardKey key);

class ButtnToggle : public QWidget {
public:
    ButtnToggle(bool checked, KeyboardKey type, bool editMode, int width, QWidget* parent = nullptr);
    void setState(bool checked, bool editMode);
    bool checked() const { return checked_; }
    BlinkingControlBg* background() const { return bg_; }

private:
    bool checked_;
    BlinkingControlBg* bg_;
};

class ButtnCustom : public QWidget {
public:
    ButtnCustom(const QString& text, bool editMode, int width, QWidget* parent = nullptr);
    void setState(const QString& text, bool editMode);
    // The text shown (upper-cased).
    QString shownText() const;
    BlinkingControlBg* background() const { return bg_; }

private:
    void layoutFor(const QString& text);

    int width_;
    BlinkingControlBg* bg_;
    QLabel* label_;
};

class OrangeBtn : public QWidget {
public:
    explicit OrangeBtn(const QString& ch, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QString ch_;
};

}  // namespace lumbra
