/*
 * Builds the onboarding page on which the user shares folders: a scrolling list of rows, each with
 * a give-access button or a badge that revokes, above three notes of trust. Clicks only call the
 * model's callbacks; a row changes when the watched paths are published, which queues refresh() on
 * the main queue, and showAction() then compares isGranted() with the widget the row holds and
 * swaps it. The constructor must have filled in the model's defaults and the action column's width
 * before it adds rows, and restyle() comes last because it colours widgets that have to exist.
 * Showing and hiding the page drive screenSettled_, which decides whether a new badge bounces.
 */
#include "app/onboarding/AccessScreenView.h"

#include "app/mainwindow/Oru.h"
#include "app/mainwindow/SystemColors.h"
#include "app/onboarding/PreludeScreenChrome.h"
#include "app/viewmodel/AccessViewModel.h"

#include "Divodizara/system/FolderAccess.h"
#include "Divodizara/system/Haptics.h"
#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/DisplayName.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumbra {

namespace {

constexpr int bounceMs = 450;
constexpr int highlightMs = 90;
// The badge's symbol, the gap after it, and the room left and right of symbol and text.
constexpr double badgeIconSize = 13;
constexpr double badgeIconGap = 4;
constexpr int badgePadding = 8;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with 0.08 ends
// at 0.04.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// The weight is set as well as the size, so a call without one resets a bold font to normal.
QFont sized(QFont font, double points, QFont::Weight weight = QFont::Normal) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Changes one role in a copy of the widget's palette, so its other colours stay; WindowText is the
// role a QLabel draws its text in.
void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// The length check comes first because the sizes are unsigned: with a tail longer than the text
// the subtraction would wrap around to a huge offset.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The rounded tile a row stands on, in the page's text colour.
class RowFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Oru::primaryTextColor();
        QPainterPath path;
        // The inset of 0.375 is half of the 0.75 pen. A stroke lies half on each side of its path,
        // so the outline runs from 0 to 0.75 and isn't clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 10, 10);
        p.fillPath(path, withAlpha(primary, 0.04));
        p.setPen(QPen(withAlpha(primary, 0.08), 0.75));
        p.drawPath(path);
    }
};

// The three notes of trust side by side, centred; one above the other when the room across is
// narrower than the three need (a long language, a large font).
class TrustNotes : public QWidget {
public:
    TrustNotes() : box_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(acrossSpacing);
    }
    QBoxLayout* box() const { return box_; }

protected:
    // Decides the direction anew on each resize from the notes' size hints, so changed fonts or
    // texts count from the next resize on. Notes of 150, 160 and 170 px need 480 plus two gaps of
    // 18, 516 in all: at 516 they stand side by side, at 515 one above the other.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        int across = 0, count = 0;
        // Finds the notes by object name among the direct children, so a note added under another
        // name or deeper down isn't counted in the width.
        for (const QWidget* note : findChildren<QWidget*>(QStringLiteral("trustNote"), Qt::FindDirectChildrenOnly)) {
            across += note->sizeHint().width();
            ++count;
        }
        across += acrossSpacing * std::max(0, count - 1);
        const bool sideBySide = across <= width();
        // Leaves the layout alone when the direction already fits; changing it invalidates the
        // layout, which would otherwise happen on each step of a window resize.
        if (sideBySide == (box_->direction() == QBoxLayout::LeftToRight)) return;
        box_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        box_->setSpacing(sideBySide ? acrossSpacing : 4);
    }

private:
    static constexpr int acrossSpacing = 18;
    QBoxLayout* box_;
};

}  // namespace

// ---- Model

AccessScreenModel AccessScreenModel::of(AccessViewModel& access) {
    // The callbacks hold a reference to the view model, which must therefore outlive the returned
    // model and its copies. isReadable and reduceMotion stay unset here; the page's constructor
    // supplies them.
    AccessScreenModel m;
    m.pickerRows = [&access] { return access.pickerRows(); };
    m.pickerEntitlementRow = [&access] { return access.pickerEntitlementRow(); };
    m.watchedPaths = [&access] { return access.watchedPaths.get(); };
    m.watchedPathsChanges = access.watchedPaths.publisher();
    m.requestAccess = [&access](const std::vector<platform::URL>& folders) { access.requestAccess(folders); };
    // Drops the watched ones of the folders from the watch list and their stored grants, sends the
    // watch list's removal and checks access again; the folders themselves are never touched.
    m.revokeAccess = [&access](const std::vector<platform::URL>& folders) { access.removeFromWatchList(folders); };
    return m;
}

AccessScreenModel AccessScreenModel::shared() { return of(AccessViewModel::shared()); }

// ---- GrantedBadge

namespace {

QFont badgeFont(const QFont& font) { return sized(font, 11.5, QFont::Medium); }

// Rounds the content up before adding the padding, so a fraction of a pixel can't cut the text: 13
// + 4 + 40.2 gives 57.2, then 58, and with 8 on both sides 74.
int badgeWidthFor(const QString& label, const QFont& font) {
    const double content = badgeIconSize + badgeIconGap + QFontMetricsF(badgeFont(font)).horizontalAdvance(label);
    return static_cast<int>(std::ceil(content)) + 2 * badgePadding;
}

}  // namespace

// The wider of the two texts counts, because the badge swaps between them on highlight while its
// width stays fixed.
int GrantedBadge::neededWidth(const QFont& font) {
    return std::max(badgeWidthFor(pavane::localizedQString("prelude_access_shared"), font),
                    badgeWidthFor(pavane::localizedQString("prelude_access_revoke"), font));
}

GrantedBadge::GrantedBadge(QString folderName, int width, std::function<void()> revoke, bool celebrate, bool reduceMotion,
                           QWidget* parent)
    : QAbstractButton(parent), folderName_(std::move(folderName)), width_(width), revoke_(std::move(revoke)),
      reduceMotion_(reduceMotion) {
    setObjectName(QStringLiteral("GrantedBadge"));
    setFixedSize(width_, 24);
    // Remembers the text shown at the start, so that highlightChanged() signals only a real change
    // of text.
    shownText_ = text();
    if (isRevocable()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(pavane::localizedQString("prelude_access_revoke_hint"));
        setAccessibleName(pavane::localizedQString("prelude_access_revoke_a11y", std::nullopt, {folderName_.toStdString()}));
        setAccessibleDescription(pavane::localizedQString("prelude_access_revoke_hint"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (revoke_) revoke_();
        });
    } else {
        // Nothing to revoke: the row's own text says it is shared.
        setFocusPolicy(Qt::NoFocus);
        // The mouse goes through to the row beneath, so the badge gets no hover or clicks and
        // doesn't turn into an offer to revoke.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }

    // Rises from 0 to 1 and falls back to 0, so the symbol ends where it began. The easing applies
    // to the progress of the whole run, not to each part: OutQuad reaches 0.35 after about 19 % of
    // the time, so the peak comes near 87 ms of the 450.
    bounceAnim_ = new QVariantAnimation(this);
    bounceAnim_->setDuration(bounceMs);
    bounceAnim_->setKeyValueAt(0.0, 0.0);
    bounceAnim_->setKeyValueAt(0.35, 1.0);
    bounceAnim_->setKeyValueAt(1.0, 0.0);
    bounceAnim_->setEasingCurve(QEasingCurve::OutQuad);
    connect(bounceAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        bounce_ = v.toDouble();
        update();
    });
    highlightAnim_ = new QVariantAnimation(this);
    highlightAnim_->setDuration(highlightMs);
    highlightAnim_->setEasingCurve(QEasingCurve::OutQuad);
    connect(highlightAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlight_ = v.toDouble();
        update();
    });

    // A badge made once the screen has settled stands for a grant just made: one bounce.
    if (celebrate && !reduceMotion_) {
        ++grantBounce_;
        bounceAnim_->start();
    }
}

// Follows the text shown at the moment; the fixed size set in the constructor is what a layout
// goes by.
QSize GrantedBadge::sizeHint() const { return QSize(badgeWidthFor(text(), font()), 24); }

QString GrantedBadge::symbol() const {
    return isHighlighted() ? QStringLiteral("xmark.circle.fill") : QStringLiteral("checkmark.circle.fill");
}

QString GrantedBadge::text() const {
    return pavane::localizedQString(isHighlighted() ? "prelude_access_revoke" : "prelude_access_shared");
}

// The colour the badge is heading for, without the steps between; paintEvent() takes those from
// tintAt(highlight_).
QColor GrantedBadge::tint() const { return tintAt(isHighlighted() ? 1.0 : 0.0); }

QColor GrantedBadge::tintAt(double highlight) const {
    const bool light = Oru::isLightAppearance();
    const QColor resting = light ? Oru::successColor() : systemGreenColor();
    const QColor revoking = light ? QColor::fromRgbF(0.75f, 0.15234375f, 0.1015625f) : systemRedColor();
    if (highlight <= 0) return resting;
    if (highlight >= 1) return revoking;
    auto mix = [highlight](float from, float to) { return static_cast<float>(from + (to - from) * highlight); };
    return QColor::fromRgbF(mix(resting.redF(), revoking.redF()), mix(resting.greenF(), revoking.greenF()),
                            mix(resting.blueF(), revoking.blueF()), mix(resting.alphaF(), revoking.alphaF()));
}

void GrantedBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool light = Oru::isLightAppearance();
    // The colour eases between green and red as the highlight changes; symbol and text swap at once.
    const QColor color = tintAt(highlight_);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Light: a filled (prominent) button with white text; dark: a tinted bordered one.
    QColor fill = light ? color : withAlpha(color, 0.22);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(area, 7, 7);
    if (hasFocus() && isRevocable()) {
        p.setPen(QPen(withAlpha(color, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(1, 1, -1, -1), 6, 6);
    }
    const QColor ink = light ? QColor(Qt::white) : color.lighter(125);
    const QString label = text();
    const QFont font = badgeFont(this->font());
    const QFontMetricsF metrics(font);
    const double iconSize = badgeIconSize;
    const double contentWidth = iconSize + badgeIconGap + metrics.horizontalAdvance(label);
    // Centres symbol and text together for the label shown now. In a badge 100 px wide, content of
    // 60 starts at x = 20: the symbol's slot reaches to 33 and the text starts at 37.
    double x = (width() - contentWidth) / 2;
    // At the peak of the bounce the symbol is a quarter larger, 16.25 instead of 13, and sits 2 px
    // higher. It is drawn around the centre of its 13 px slot, so the text beside it doesn't move.
    const double scale = 1.0 + 0.25 * bounce_;
    const QPixmap icon = platform::SymbolIcons::image(symbol(), iconSize * scale, ink);
    // A pixmap's width counts device pixels while the painter works in logical ones: 26 px at a
    // ratio of 2 take up 13.
    const double iconW = icon.width() / std::max(1.0, icon.devicePixelRatio());
    const double iconH = icon.height() / std::max(1.0, icon.devicePixelRatio());
    p.drawPixmap(QPointF(x + (iconSize - iconW) / 2, (height() - iconH) / 2 - 2 * bounce_), icon);
    x += iconSize + badgeIconGap;
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void GrantedBadge::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Set before highlightChanged(), which judges the state as it stands at the call.
    hovering_ = true;
    highlightChanged();
}

void GrantedBadge::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    highlightChanged();
}

void GrantedBadge::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    highlightChanged();
}

void GrantedBadge::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    highlightChanged();
}

// Text and symbol switch at once while the colour follows over 90 ms. Each handler for hover and
// focus ends here, and a call without a change of text sends no signal.
void GrantedBadge::highlightChanged() {
    const double target = isHighlighted() ? 1.0 : 0.0;
    if (text() != shownText_) {
        shownText_ = text();
        Q_EMIT shownTextChanged();
    }
    if (reduceMotion_) {
        highlightAnim_->stop();
        highlight_ = target;
    } else {
        highlightAnim_->stop();
        // Starts from the colour reached so far, so an interrupted fade doesn't jump: a pointer
        // leaving at 0.6 fades from 0.6 back to 0.
        highlightAnim_->setStartValue(highlight_);
        highlightAnim_->setEndValue(target);
        highlightAnim_->start();
    }
    update();
}

// ---- AccessScreenView

AccessScreenView::RowLook AccessScreenView::rowLook(const platform::URL& folder) {
    const std::string path = folder.path();
    const std::string last = folder.lastPathComponent();
    auto keyed = [](const char* title, const char* symbol, const char* detail = nullptr) {
        return RowLook{pavane::localizedQString(title), QString::fromUtf8(symbol), detail ? pavane::localizedQString(detail) : QString()};
    };
    if (endsWith(path, "/com~apple~CloudDocs")) return keyed("prelude_access_folder_icloud", "icloud.fill");
    if (endsWith(path, "/Library/CloudStorage"))
        return keyed("prelude_access_folder_cloud", "cloud.fill", "prelude_access_folder_cloud_detail");
    if (last == "Desktop") return keyed("prelude_access_folder_desktop", "desktopcomputer");
    if (last == "Documents") return keyed("prelude_access_folder_documents", "doc.fill");
    if (last == "Public") return keyed("prelude_access_folder_public", "person.2.fill");
    return RowLook{QString::fromStdString(platform::displayName(last)), QStringLiteral("folder.fill"), QString()};
}

AccessScreenView::AccessScreenView(AccessScreenModel model, double actionColWidth, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), actionColWidth_(static_cast<int>(actionColWidth)) {
    setObjectName(QStringLiteral("AccessScreenView"));
    // Only missing callbacks are filled in, so a caller can supply its own. From here on both may
    // be called without a check, as isGranted() and showAction() do.
    if (!model_.isReadable) model_.isReadable = [](const platform::URL& url) { return divodizara::isSandboxAccessible(url); };
    if (!model_.reduceMotion) model_.reduceMotion = [] { return platform::Appearance::shared().reduceMotion(); };
    // The action column holds the give-access button and both texts of a badge whole, however long
    // the language's texts and however large the font.
    actionColWidth_ = std::max({actionColWidth_,
                                QPushButton(pavane::localizedQString("prelude_access_give_access")).sizeHint().width(),
                                GrantedBadge::neededWidth(font())});

    subtitle_ = new QLabel(pavane::localizedQString("prelude_access_main_subtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setMaximumWidth(640);
    subtitle_->setFont(sized(subtitle_->font(), 15));

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    // The list: centred, at most 540 wide (see below); a long list scrolls.
    auto* listBox = new QWidget();
    listBox->setObjectName(QStringLiteral("accessList"));
    list_ = new QVBoxLayout(listBox);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(8);
    // A row's fixed parts come to 87 px, so with 260 for the title the limit of 540 gives way once
    // the action column is wider than 193: a column of 220 allows 567.
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wider only when a long language's action column would leave a row's title less than 260 px:
    // a row is its margins (12 + 12), symbol (22), spacings (3 × 11) and gap (8) besides title
    // and action.
    scroll->setMaximumWidth(std::max(540, 12 + 22 + 11 + 11 + 8 + 11 + 12 + actionColWidth_ + 260));
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scroll->setWidget(listBox);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns on the background fill of the widget it is given; the
    // page's own background would be covered otherwise.
    listBox->setAutoFillBackground(false);
    // As wide as the room allows up to that, centred: the rows' titles are cut only when the
    // screen is narrower, never because the list took its content's smallest width.
    auto* centred = new QHBoxLayout();
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // The large stretch gives the list nearly all the width until it reaches its maximum; the two
    // side stretches then share the rest. In 800 px, a list of 540 has 130 on each side.
    centred->addWidget(scroll, 1000);
    centred->addStretch(1);
    column->addLayout(centred);

    // Without the callback, or with no folders from it, this row stands for an empty list, which
    // isGranted() counts as granted: it shows a badge with nothing to revoke.
    std::vector<platform::URL> combined = model_.pickerEntitlementRow ? model_.pickerEntitlementRow() : std::vector<platform::URL>{};
    addRow(pavane::localizedQString("prelude_access_ready_folders"), QStringLiteral("folder.fill"), QString(), combined);
    if (model_.pickerRows)
        for (const auto& folder : model_.pickerRows()) {
            const RowLook look = rowLook(folder);
            addRow(look.title, look.symbol, look.detail, {folder});
        }
    // Takes up spare height, so that a few rows stay together at the top instead of spreading out.
    list_->addStretch(1);
    // Tall enough for every row up to the card's room; beyond it the list scrolls.
    scroll->setMinimumHeight(std::min(260, listBox->sizeHint().height()));

    // The trust notes, one element for screen readers.
    column->addSpacing(30);
    auto* trustNotes = new TrustNotes();
    trustNotes_ = trustNotes;
    trustNotes_->setObjectName(QStringLiteral("trustNotes"));
    QBoxLayout* notes = trustNotes->box();
    notes->addStretch(1);
    QStringList spoken;
    const std::pair<const char*, const char*> noteRows[] = {{"wifi.slash", "prelude_access_trust_offline"},
                                                             {"internaldrive", "prelude_access_trust_local"},
                                                             {"eye.slash", "prelude_access_trust_private"}};
    for (const auto& [symbol, key] : noteRows) {
        auto* note = new QWidget(trustNotes_);
        auto* row = new QHBoxLayout(note);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* icon = new QLabel(note);
        // The object name doubles as storage for the symbol's name: restyle() reads it back to
        // draw the icon, so renaming this label changes its picture.
        icon->setObjectName(QString::fromUtf8(symbol));
        auto* text = new QLabel(pavane::localizedQString(key), note);
        text->setObjectName(QStringLiteral("trustText"));
        text->setFont(sized(text->font(), 11.5, QFont::Medium));
        row->addWidget(icon);
        row->addWidget(text);
        // TrustNotes::resizeEvent() looks for this name when it measures the notes.
        note->setObjectName(QStringLiteral("trustNote"));
        notes->addWidget(note, 0, Qt::AlignHCenter);
        spoken << text->text();
    }
    notes->addStretch(1);
    trustNotes_->setAccessibleName(spoken.join(QStringLiteral(", ")));
    column->addWidget(trustNotes_);
    column->addStretch(1);

    auto* chrome = new PreludeScreenChrome(pavane::localizedQString("prelude_access_main_title"),
                                           pavane::localizedQString("prelude_access_main_title_colored"), 44, 12, subtitle_,
                                           content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome);

    // Needs the subtitle, the rows and the notes in place, and is what first gives the icons their
    // pictures; until now those labels are empty.
    restyle();
    // The queued refresh can run after the page is gone; the guarded pointer is null by then and
    // the call is skipped.
    QPointer<AccessScreenView> self(this);
    connect(&oruColors(), &Oru::changed, this, [this] {
        restyle();
        update();
    });
    if (model_.watchedPathsChanges) {
        // Published values are announced before they are stored: read them on the next turn.
        model_.watchedPathsChanges->sink([self](const std::set<std::string>&) {
            platform::DispatchQueue::main()->async([self] {
                if (self) self->refresh();
            });
        }).store(watch_);
    }
}

// A row counts as granted only when every folder in it is both on the watch list, under exactly
// the same path text, and readable. If Desktop passes but Documents is watched and unreadable, the
// whole row offers access again. An empty list passes, and a model without watchedPaths counts as
// watching nothing.
bool AccessScreenView::isGranted(const std::vector<platform::URL>& folders) const {
    const std::set<std::string> watched = model_.watchedPaths ? model_.watchedPaths() : std::set<std::string>{};
    for (const auto& folder : folders)
        if (!watched.contains(folder.path()) || !model_.isReadable(folder)) return false;
    return true;
}

// Builds the part of a row that stays the same; showAction() appends the button or badge at the
// right end. The object names given here are the ones restyle() searches for.
void AccessScreenView::addRow(const QString& title, const QString& symbol, const QString& detail, std::vector<platform::URL> folders) {
    Row row;
    row.folders = std::move(folders);
    row.title = title;
    row.frame = new RowFrame();
    row.frame->setObjectName(QStringLiteral("accessRow"));
    auto* h = new QHBoxLayout(row.frame);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(11);
    auto* icon = new QLabel(row.frame);
    icon->setObjectName(QStringLiteral("rowSymbol"));
    // Kept as a property because the pixmap has to be drawn again in the new text colour after
    // each change of appearance.
    icon->setProperty("symbol", symbol);
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QString());
    h->addWidget(icon, 0, Qt::AlignVCenter);

    row.texts = new QWidget(row.frame);
    row.texts->setObjectName(QStringLiteral("rowTexts"));
    auto* v = new QVBoxLayout(row.texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    auto* titleLabel = new QLabel(title, row.texts);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(sized(titleLabel->font(), 13.5, QFont::Medium));
    // A title longer than the row (a language's long list of folders) wraps onto more lines.
    titleLabel->setWordWrap(true);
    titleLabel->setMinimumWidth(0);
    // Its height follows its lines at the width it gets: a policy set by hand drops the label's
    // own height-for-width, and a title wrapped onto more lines than its size hint has was cut.
    QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titlePolicy.setHeightForWidth(true);
    titleLabel->setSizePolicy(titlePolicy);
    v->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, row.texts);
        detailLabel->setObjectName(QStringLiteral("rowDetail"));
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setFont(sized(detailLabel->font(), 11.5, QFont::Medium));
        // An ignored width keeps a long detail from widening the row; it takes whatever width the
        // row leaves it.
        detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(detailLabel);
    }
    // Title and detail are joined into one name on their container, so that a screen reader can
    // speak them together.
    row.texts->setAccessibleName(detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    h->addWidget(row.texts, 1);
    h->addSpacing(8);
    row.frame->setMinimumHeight(44);
    list_->addWidget(row.frame);
    rows_.push_back(row);
    // Works on the stored row, not the local one, since it writes the new widget's pointer into
    // it; a pointer put in the local copy would be lost and the next refresh would add a second
    // widget.
    showAction(rows_.back());
}

// Keeps a single action widget per row and does nothing when the right one is already there, so
// repeated refreshes neither restart a bounce nor take focus away. rowsChanged is sent only on a
// swap.
void AccessScreenView::showAction(Row& row) {
    const bool granted = isGranted(row.folders);
    auto* h = static_cast<QHBoxLayout*>(row.frame->layout());
    if (granted && !row.badge) {
        if (row.giveAccess) {
            // Hiding takes the old widget out of the layout at once, while deleteLater() puts off
            // its destruction until control is back in the event loop, so events it is still
            // handling can finish.
            row.giveAccess->hide();
            row.giveAccess->deleteLater();
            row.giveAccess = nullptr;
        }
        std::function<void()> revoke;
        if (!row.folders.empty()) {
            // The callback and the folders are copied into the closure, so a click doesn't depend
            // on the Row staying at the same address as rows are added.
            auto revokeAccess = model_.revokeAccess;
            auto folders = row.folders;
            revoke = [revokeAccess, folders] {
                if (revokeAccess) revokeAccess(folders);
                divodizara::ZelHaptic::vibrate(divodizara::HapticPattern::levelChange);
            };
        }
        // Rows granted while the page is being built get false for the bounce, as the screen
        // hasn't settled yet. Reduced motion is read once per badge, so a later change of the
        // setting reaches only badges made after it.
        row.badge = new GrantedBadge(row.title, actionColWidth_, std::move(revoke), screenSettled_, model_.reduceMotion(), row.frame);
        connect(row.badge, &GrantedBadge::shownTextChanged, this, &AccessScreenView::rowsChanged);
        h->addWidget(row.badge, 0, Qt::AlignVCenter);
        // A child made after its parent was shown starts out hidden; this brings it up in the same
        // turn in which the old widget went away.
        row.badge->show();
        Q_EMIT rowsChanged();
    } else if (!granted && !row.giveAccess) {
        if (row.badge) {
            row.badge->hide();
            row.badge->deleteLater();
            row.badge = nullptr;
        }
        auto* button = new QPushButton(pavane::localizedQString("prelude_access_give_access"), row.frame);
        button->setObjectName(QStringLiteral("giveAccess"));
        button->setFixedWidth(actionColWidth_);
        button->setAutoDefault(false);
        button->setAccessibleName(pavane::localizedQString("prelude_access_give_access_a11y", std::nullopt, {row.title.toStdString()}));
        auto requestAccess = model_.requestAccess;
        auto folders = row.folders;
        // A click only asks for access. The button stays until a refresh finds the row granted, so
        // a refused request leaves the row as it was.
        connect(button, &QPushButton::clicked, this, [requestAccess, folders] {
            if (requestAccess) requestAccess(folders);
        });
        row.giveAccess = button;
        h->addWidget(button, 0, Qt::AlignVCenter);
        button->show();
        Q_EMIT rowsChanged();
    }
    // Set on each call, swap or not, because a badge without a revoke action has no spoken name
    // and the granted state must then come from the row's text.
    row.texts->setAccessibleDescription(granted ? pavane::localizedQString("prelude_access_shared") : QString());
}

void AccessScreenView::refresh() {
    for (Row& row : rows_) showAction(row);
}

// One word per row, from top to bottom, for example "shared", "give access", "revoke". A granted
// row reads "revoke" only while its badge is highlighted, which is why a badge's change of text
// also sends rowsChanged.
std::vector<std::string> AccessScreenView::rowStates() const {
    std::vector<std::string> states;
    for (const Row& row : rows_)
        states.push_back(row.giveAccess ? "give access" : row.badge && row.badge->isHighlighted() ? "revoke" : "shared");
    return states;
}

void AccessScreenView::restyle() {
    const QColor primary = Oru::primaryTextColor();
    setTextColor(subtitle_, primary);
    for (Row& row : rows_) {
        if (auto* icon = row.frame->findChild<QLabel*>(QStringLiteral("rowSymbol")))
            icon->setPixmap(platform::SymbolIcons::image(icon->property("symbol").toString(), 15, withAlpha(primary, 0.85)));
        if (auto* title = row.frame->findChild<QLabel*>(QStringLiteral("rowTitle"))) setTextColor(title, primary);
        // Rows built without a detail have no such label, so the search may come back null.
        if (auto* detail = row.frame->findChild<QLabel*>(QStringLiteral("rowDetail"))) setTextColor(detail, withAlpha(primary, 0.72));
        // A repaint is enough here, as the badge works out its colours while painting.
        if (row.badge) row.badge->update();
    }
    const QColor noteColor = withAlpha(primary, 0.6);
    // The search goes down into each note. Labels named trustText are the texts; the others are
    // icons, whose name is their symbol, so another label placed in here would be taken for an
    // icon.
    for (QLabel* label : trustNotes_->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("trustText")) setTextColor(label, noteColor);
        else label->setPixmap(platform::SymbolIcons::image(label->objectName(), 11, noteColor));
    }
}

void AccessScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows granted when the screen opens show their badges quietly; later grants bounce. Each
    // appearance settles anew, one turn after it; a turn queued by an earlier one does not count.
    const int appearance = ++appearance_;
    QPointer<AccessScreenView> self(this);
    platform::DispatchQueue::main()->async([self, appearance] {
        if (self && self->appearance_ == appearance && self->isVisible()) self->screenSettled_ = true;
    });
}

void AccessScreenView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    screenSettled_ = false;
    // Makes turns still in the queue outdated. Shown, hidden and shown again, the counter goes 1,
    // 2, 3: the turn carrying 1 finds 3 and does nothing, and only the turn carrying 3 settles the
    // screen.
    ++appearance_;
}

}  // namespace lumbra
