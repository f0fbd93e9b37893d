#pragma once
// The undo/redo history of the zone editor: every change is kept as the whole zone set before
// and after it (112 bytes each), so undoing never depends on how the change was made.

#include <cstddef>
#include <string>
#include <vector>

#include "halozones/zone_geometry.h"

namespace halozones {

class EditHistory {
  public:
    // Records a change from `before` to `after`, named for the user (e.g. "Move"); a change
    // that changes nothing is not recorded. Recording drops every change that was undone.
    // The oldest changes are dropped past kLimit.
    void Record(const ZoneSet& before, const ZoneSet& after, std::string name);

    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < steps_.size(); }

    // The zones before the last change, which becomes undone; `current` when there is none.
    ZoneSet Undo(const ZoneSet& current);
    // The zones after the next undone change, which becomes done again; `current` when none.
    ZoneSet Redo(const ZoneSet& current);

    // The name of the change Undo or Redo would take back or make again; empty when none.
    std::string UndoName() const;
    std::string RedoName() const;

    void Clear();

    static constexpr std::size_t kLimit = 1000;

  private:
    struct Step {
        ZoneSet before;
        ZoneSet after;
        std::string name;
    };
    std::vector<Step> steps_;
    std::size_t done_ = 0;  // steps_[0 .. done_) are done, the rest undone
};

}  // namespace halozones
