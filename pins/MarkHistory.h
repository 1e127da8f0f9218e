#pragma once

#include "pins/Marks.h"

#include <vector>

// The marks drawn so far, with the ones undone kept for redo until a new mark is drawn.
class MarkHistory final {
public:
    const std::vector<Marks::Mark>& marks() const { return m_marks; }
    bool canUndo() const { return !m_marks.empty(); }
    bool canRedo() const { return !m_undone.empty(); }

    // Keeps a complete mark; an incomplete one changes nothing. False when it was not kept.
    bool add(Marks::Mark mark);
    // False when there was nothing to undo or redo.
    bool undo();
    bool redo();

private:
    std::vector<Marks::Mark> m_marks;
    std::vector<Marks::Mark> m_undone;
};
