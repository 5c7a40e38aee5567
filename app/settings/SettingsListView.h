#pragma once

// The list of a settings list page: a QListView over a plain model, extended selection, rows painted
// by one delegate (never a widget per row). A path row shows its parent folder in the secondary
// colour, cut in the middle when short of room, then the name at full size; an extension row shows
// "*.ext". A row may carry a painted "give access" button. The page keeps the selection in its view
// model: setSelectedKeys() shows it, onSelectionChanged reports the user's changes. Main thread.

#include <QListView>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class QMenu;

namespace lumbra {

struct SettingsListRow {
    QString key;      // the entry's identity (a URL's text, an extension)
    QString parent;   // secondary leading part ("~/Documents/"); empty for extension rows
    QString name;     // the part shown in full
    QString tooltip;  // the full path; empty: none
    bool accessButton = false;
};

class SettingsListView : public QListView {
public:
    explicit SettingsListView(QWidget* parent = nullptr);

    void setRows(std::vector<SettingsListRow> rows);
    // Rows added at the end: the rows before them, their selection and the scroll position stay.
    void appendRows(std::vector<SettingsListRow> rows);
    const std::vector<SettingsListRow>& rows() const { return rows_; }
    void setSelectedKeys(const std::set<QString>& keys);
    std::set<QString> selectedKeys() const;
    // The access button's rectangle in a row's rectangle.
    static QRect accessButtonRect(const QRect& rowRect, const QFontMetrics& metrics);
    static QString accessButtonTitle();

    std::function<void(std::set<QString>)> onSelectionChanged;
    std::function<void(const QString&)> onDoubleClick;
    std::function<void(const QString&)> onAccessButton;
    std::function<void(QMenu&, const QString&)> onContextMenu;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class RowsModel;
    std::vector<SettingsListRow> rows_;
    RowsModel* model_;
    bool applying_ = false;
};

}  // namespace lumbra
