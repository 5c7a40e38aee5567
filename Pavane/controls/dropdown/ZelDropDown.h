#pragma once

// The library's own drop-down, drawn without the desktop's pop-up menu.
//
//   DDConfig config(160, 28, 6, 6, Color(1, 1, 1), Color(0, 0, 0, 0.1), DDConfig::DropDownPickerState::bottom,
//                   true, 8, "chevron.down", "Choose…");
//   auto drop = new ZelDropDown<QString>(config, {"One", "Two"}, {[&] { return pick; }, [&](auto v) { pick = v; }});
//
// DropDownModifier is the machinery: a field exactly width × height in its parent's layout; a tap
// on it opens or closes the list, which (with the dim layer around it) is laid over the top-level
// window as children of it, above or below the field, never moving the neighbouring views. A tap
// on the dim layer closes the list. Each window keeps one drawing-order counter
// ("drop_down_zindex", from 1000, in memory): a tap on a field takes the next value, so the
// drop-down tapped last lies above the others, also after it closed.
//
// ZelDropDown: the field shows the chosen value's text (grey placeholder while nothing is chosen,
// shown verbatim) and a chevron turned over while open; a row tap chooses its value and closes the
// list. A list of n rows scrolls once n reaches the configured threshold, in a viewport of
// threshold × height (scrolify; a negative or non-number threshold counts as 0).
//
// ZelDropDownBase works on texts and positions; ZelDropDown<T> maps them to the caller's values.
// Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace pavane {

struct PAVANE_EXPORT DDConfig {
    enum class DropDownPickerState { top, bottom };

    DDConfig(double width, double height, double radius, int itmsThesholdToScroll, Color bgColor, Color dismissBgColor,
             DropDownPickerState ddType, bool ddDividerShown, double ddDividerPadding, QString chevron, QString emptyDdStr);

    double width, height, radius;
    int itmsThesholdToScroll;
    Color bgColor, dismissBgColor;
    DropDownPickerState ddType;
    bool ddDividerShown;
    double ddDividerPadding;
    QString chevron;
    QString emptyDdStr;
};

// The viewport height of a list of `itemsCount` items: none (shown whole) while the threshold is
// greater than the count, else threshold × height (negative or non-number results count as 0).
PAVANE_EXPORT std::optional<double> scrolifyViewportHeight(double itemsCount, double itemHeight, double thresholdItems);
// ScrolifyModifier: `content` itself, or a vertical scroll area of that height holding it.
PAVANE_EXPORT QWidget* scrolify(QWidget* content, double itemsCount, double itemHeight, double thresholdItems);

class PAVANE_EXPORT DropDownModifier : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    DropDownModifier(DDConfig config, Binding<bool> expanded, Factory dimView, Factory contentView, QWidget* parent = nullptr);
    ~DropDownModifier() override;

    const DDConfig& config() const { return config_; }
    double zindex() const { return zindex_; }
    // The drawing-order counter of a window (1000 until a field of it is tapped).
    static double windowIndex(const QWidget* window);

    // What a tap on the field and on the dim layer do.
    void tapField();
    void tapDim();
    // Shows or hides the list to match the binding (call after changing it).
    void refresh();

    // The open list and dim layer (null while closed).
    QWidget* list() const { return list_; }
    QWidget* dimLayer() const { return dim_; }

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The face drawn inside the field (padded 15 on the sides).
    virtual void paintFace(QPainter& painter, const QRectF& rect);

private:
    void open();
    void close();
    void place();

    DDConfig config_;
    Binding<bool> expanded_;
    Factory dimView_, contentView_;
    double zindex_ = 1000;
    bool pressed_ = false;
    QPointer<QWidget> dim_;
    QPointer<QWidget> list_;
};

class PAVANE_EXPORT ZelDropDownBase : public DropDownModifier {
    Q_OBJECT
public:
    // `selectedText` reads the chosen value's text (none: nothing chosen); `choose` writes a row's
    // value.
    ZelDropDownBase(DDConfig config, std::vector<QString> rows, std::function<std::optional<QString>()> selectedText,
                    std::function<void(int)> choose, QWidget* parent = nullptr);
    ~ZelDropDownBase() override;

    bool isExpanded() const { return open_; }
    void setRows(std::vector<QString> rows);
    const std::vector<QString>& rows() const { return rows_; }
    // What a tap on a row does.
    void chooseRow(int index);
    // The chevron's rotation in degrees (−180 while open).
    double chevronAngle() const { return open_ ? -180.0 : 0.0; }
    // The field's text and whether it is the placeholder.
    QString fieldText() const;
    bool showsPlaceholder() const;

protected:
    void paintFace(QPainter& painter, const QRectF& rect) override;

private:
    QWidget* makeList();

    bool open_ = false;
    std::vector<QString> rows_;
    std::function<std::optional<QString>()> selectedText_;
    std::function<void(int)> choose_;
};

template <class T>
class ZelDropDown : public ZelDropDownBase {
public:
    ZelDropDown(DDConfig config, std::vector<T> items, Binding<std::optional<T>> selection,
                std::function<QString(const T&)> description, QWidget* parent = nullptr)
        : ZelDropDownBase(
              std::move(config), textsOf(items, description),
              [this]() -> std::optional<QString> {
                  const auto s = selection_.get ? selection_.get() : std::nullopt;
                  return s ? std::optional<QString>(description_(*s)) : std::nullopt;
              },
              [this](int i) {
                  if (i >= 0 && i < int(items_.size()) && selection_.set) selection_.set(items_[size_t(i)]);
              },
              parent),
          items_(std::move(items)), selection_(std::move(selection)), description_(std::move(description)) {}

private:
    static std::vector<QString> textsOf(const std::vector<T>& items, const std::function<QString(const T&)>& description) {
        std::vector<QString> out;
        for (const T& item : items) out.push_back(description(item));
        return out;
    }
    std::vector<T> items_;
    Binding<std::optional<T>> selection_;
    std::function<QString(const T&)> description_;
};

}  // namespace pavane
