#pragma once

// The inline rename field laid over a tile while its item is renamed: it shows the name, takes the
// keyboard focus by itself once it is in a window, selects the name without its extension for
// files, wraps to at most two lines, and reports exactly one outcome: Return or leaving the field
// commits the typed text, Escape cancels. A menu over the field (its context menu) is no leaving.
//
//   auto* field = new RenameTextField(name, /*selectBaseNameOnly=*/true, onCommit, onCancel, tile);
//
// Threads: main thread only. Lifetime: owned by the tile while the rename runs.

#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace lumbra {

class RenameTextField : public QPlainTextEdit {
public:
    static constexpr int focusAttempts = 30;
    static constexpr QSize defaultSize{145, 46};

    RenameTextField(const QString& initialText, bool selectBaseNameOnly, std::function<void(QString)> onCommit,
                    std::function<void()> onCancel, QWidget* parent = nullptr);

    bool didFocus() const { return didFocus_; }
    bool finished() const { return finished_; }
    // Ends the edit with no outcome: the tile it belonged to shows another item now, so neither a
    // later focus loss nor a key may commit or cancel for the item it was opened for.
    void abandon() { finished_ = true; }
    // Goes on from an edit of the same name begun in another field: its text, and its cursor and
    // selection (UTF-16 positions) once the field takes the focus, in place of the selected name.
    void resume(const QString& text, int anchor, int position);
    QSize sizeHint() const override { return defaultSize; }

    // The length (UTF-16 units) of the name without its extension and dot.
    static int baseNameLength(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void attemptFocus(int attempt);
    void commit();
    void cancel();

    bool selectBaseNameOnly_;
    std::optional<std::pair<int, int>> resumedCursor_;
    std::function<void(QString)> onCommit_;
    std::function<void()> onCancel_;
    bool didFocus_ = false;
    bool finished_ = false;
};

}  // namespace lumbra
