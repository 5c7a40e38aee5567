#pragma once

// The folder-access screen, the onboarding's second page: the folders the application wants to
// read, with a way to grant or revoke each, and three notes of trust below the list.
//
//   auto* page = new AccessScreenView(AccessScreenModel::of(access), 86);
//
// - Rows: first the combined row ("prelude_access_ready_folders": the entitlement folders, always
//   shown, also when none of them exists), then one row per folder of pickerRows, titled by
//   rowLook(). Many rows scroll.
// - A row is granted when every one of its folders is watched and readable (a row without folders
//   counts as granted). A granted row shows a GrantedBadge (revocable only when the row has
//   folders), any other the give-access button, which asks requestAccess for the row's folders.
//   Revoking asks revokeAccess for all the row's folders, then the (inert) haptic level change.
// - The rows follow the watched paths as the model publishes them (and the colour theme): a row
//   changes between button and badge in place. A badge that replaces a button once the screen has
//   settled (one main-queue turn after each time it is shown; hiding unsettles it) bounces its check
//   mark once, unless the desktop asks for reduced motion; the badges of rows granted at opening
//   never bounce.
// What the screen reads and calls of the access model is passed in (AccessScreenModel); of(access)
// wires an access model, shared() the process's. Main thread only.

#include "platform/core/URL.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/CancellableBag.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace lumbra {

class AccessViewModel;

struct AccessScreenModel {
    std::function<std::vector<platform::URL>()> pickerRows;
    std::function<std::vector<platform::URL>()> pickerEntitlementRow;
    std::function<std::set<std::string>()> watchedPaths;
    std::optional<platform::AnyPublisher<std::set<std::string>>> watchedPathsChanges;
    std::function<void(const std::vector<platform::URL>&)> requestAccess;
    std::function<void(const std::vector<platform::URL>&)> revokeAccess;
    // None: the host's access test.
    std::function<bool(const platform::URL&)> isReadable;
    // None: the desktop's reduce-motion option.
    std::function<bool()> reduceMotion;

    // Over the given access model (it outlives the screen).
    static AccessScreenModel of(AccessViewModel& access);
    // Over AccessViewModel::shared().
    static AccessScreenModel shared();
};

// The check mark of a granted row. Revocable (with a revoke action), hovering or focusing it turns
// it red with "xmark.circle.fill" and the revoke text, and a click revokes; otherwise it never
// changes, takes no clicks and is hidden from screen readers. It paints its symbol and text
// itself: `shownText` names the text it shows and sizeHint() is the room that text needs, which
// the check of shown texts (app/uicommon/ShownText.h) holds against the badge's width.
class GrantedBadge : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString shownText READ text)
public:
    // The width a badge needs to show either of its texts whole in the given font (the row's):
    // symbol, gap and text with room at both ends.
    static int neededWidth(const QFont& font);

    GrantedBadge(QString folderName, int width, std::function<void()> revoke, bool celebrate, bool reduceMotion,
                 QWidget* parent = nullptr);

    bool isRevocable() const { return static_cast<bool>(revoke_); }
    bool isHighlighted() const { return isRevocable() && (hovering_ || hasFocus()); }
    // Bounces played so far (one at most: a grant while the screen was open).
    int grantBounce() const { return grantBounce_; }
    QString symbol() const;
    QString text() const;
    // The fill the badge is heading for: by scheme, red while highlighted, green otherwise.
    QColor tint() const;
    // The fill at a point of the highlight's change (0 resting, 1 highlighted), as painted while
    // the change eases out over 0.09 s (at once with reduced motion).
    QColor tintAt(double highlight) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The badge shows the other of its texts.
    void shownTextChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void highlightChanged();

    QString folderName_;
    QString shownText_;  // the text last told by shownTextChanged
    int width_;
    std::function<void()> revoke_;
    bool reduceMotion_;
    bool hovering_ = false;
    int grantBounce_ = 0;
    double bounce_ = 0;  // 0 at rest, up to 1 at the top of the bounce
    double highlight_ = 0;
    QVariantAnimation* bounceAnim_ = nullptr;
    QVariantAnimation* highlightAnim_ = nullptr;
};

class AccessScreenView : public QWidget {
    Q_OBJECT
public:
    // A row's title, symbol and detail (empty: none).
    struct RowLook {
        QString title;
        QString symbol;
        QString detail;
        bool operator==(const RowLook&) const = default;
    };
    static RowLook rowLook(const platform::URL& folder);

    // One row on screen.
    struct Row {
        QWidget* frame = nullptr;
        QWidget* texts = nullptr;
        std::vector<platform::URL> folders;
        QString title;
        QPushButton* giveAccess = nullptr;  // null while granted
        GrantedBadge* badge = nullptr;      // null while not granted
    };

    // `actionColWidth`: the width of the buttons and badges, made wider when the give-access
    // button's or a badge's text needs more.
    AccessScreenView(AccessScreenModel model, double actionColWidth, QWidget* parent = nullptr);

    bool screenSettled() const { return screenSettled_; }
    const std::vector<Row>& rows() const { return rows_; }
    QWidget* trustNotes() const { return trustNotes_; }
    // Whether every folder is watched and readable (true for none).
    bool isGranted(const std::vector<platform::URL>& folders) const;
    // Shows each row's state again from the model.
    void refresh();
    // What each row shows, in order: "shared" (a badge at rest), "revoke" (a badge under the
    // pointer or focused), "give access" (the button).
    std::vector<std::string> rowStates() const;

Q_SIGNALS:
    // A row changed between badge and button, or a badge to its other text.
    void rowsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addRow(const QString& title, const QString& symbol, const QString& detail, std::vector<platform::URL> folders);
    void showAction(Row& row);
    void restyle();

    AccessScreenModel model_;
    int actionColWidth_;
    bool screenSettled_ = false;
    int appearance_ = 0;  // counts appearances and disappearances
    QVBoxLayout* list_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* trustNotes_ = nullptr;
    std::vector<Row> rows_;
    platform::CancellableBag watch_;
};

}  // namespace lumbra
