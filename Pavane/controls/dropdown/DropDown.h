#pragma once

// A pop-up list (the desktop's combo box) bound two ways to the caller's value: one item per
// element of `data`, titled with the element's description, the first element equal to the
// selection shown as chosen (none when no element equals it).
//
//   auto drop = new DropDown<int>({[&] { return rows; }, [&](int v) { rows = v; }}, {10, 20, 50});
//   drop->setData({10, 20, 50, 100});   // a choice then maps into the new list
//   drop->refresh();                     // after the caller changed its value
//
// Every element gets its own item, also when titles repeat, so a choice's position is always the
// element's position. A choice writes the element of the current data at that position; a
// position outside the data writes nothing. The items are built again from the data on every
// refresh.
//
// DropDownStyle: the item font, the item text colour and a colour multiplied over the whole
// control; DropDownStyle::defaultStyle() is used for drop-downs made without a style.
//
// DropDownBase is the widget over positions and titles; the DropDown<T> template maps them to the
// caller's values. Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"

#include <QComboBox>
#include <QFont>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace pavane {

struct PAVANE_EXPORT DropDownStyle {
    std::optional<QFont> font;
    std::optional<Color> fontColor;
    std::optional<Color> colorMultiply;

    // The process-wide default, read when a drop-down is made without a style; replaceable.
    static DropDownStyle& defaultStyle();
};

class PAVANE_EXPORT DropDownBase : public QComboBox {
    Q_OBJECT
public:
    // `position` reads the chosen position (−1: none); `choose` writes a chosen position.
    DropDownBase(std::function<int()> position, std::function<void(int)> choose, QStringList titles,
                 DropDownStyle style, QWidget* parent = nullptr);
    ~DropDownBase() override;

    void setTitles(QStringList titles);
    const QStringList& titles() const { return titles_; }
    void setDropDownStyle(DropDownStyle style);
    const DropDownStyle& dropDownStyle() const { return style_; }
    // Rebuilds the items and selects the bound position.
    void refresh();
    // What a choice of the user does (the combo box's activation).
    void choose(int index);

private:
    std::function<int()> position_;
    std::function<void(int)> choose_;
    QStringList titles_;
    DropDownStyle style_;
};

// The text an element is shown with: itself for texts, the number for numbers, else what
// operator<< writes.
template <class T>
QString dropDownTitle(const T& value) {
    if constexpr (std::is_convertible_v<T, QString>) {
        return QString(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return QString::fromStdString(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else {
        std::ostringstream out;
        out << value;
        return QString::fromStdString(out.str());
    }
}

template <class T>
class DropDown : public DropDownBase {
public:
    DropDown(Binding<T> selection, std::vector<T> data, DropDownStyle style = DropDownStyle::defaultStyle(),
             QWidget* parent = nullptr)
        : DropDownBase(
              [this] { return positionOf(); },
              [this](int i) {
                  // Always the current data: a list replaced since the control was made is the
                  // one the choice refers to.
                  if (i >= 0 && i < int(data_.size()) && selection_.set) selection_.set(data_[size_t(i)]);
              },
              titlesOf(data), std::move(style), parent),
          selection_(std::move(selection)), data_(std::move(data)) {
        refresh();
    }

    T selection() const { return selection_.get(); }
    void setSelection(const T& value) {
        if (selection_.set) selection_.set(value);
        refresh();
    }
    const Binding<T>& binding() const { return selection_; }
    const std::vector<T>& data() const { return data_; }
    void setData(std::vector<T> data) {
        data_ = std::move(data);
        setTitles(titlesOf(data_));
    }

private:
    int positionOf() const {
        if (!selection_.get) return -1;
        const T value = selection_.get();
        const auto it = std::find(data_.begin(), data_.end(), value);
        return it == data_.end() ? -1 : int(it - data_.begin());
    }
    static QStringList titlesOf(const std::vector<T>& data) {
        QStringList titles;
        for (const T& v : data) titles.push_back(dropDownTitle(v));
        return titles;
    }

    Binding<T> selection_;
    std::vector<T> data_;
};

}  // namespace pavane
