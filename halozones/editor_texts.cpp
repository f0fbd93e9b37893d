// The zone editor's texts that only depend on an outcome: what a save did or why it did not.

#include <string>

#include "halozones/editor_controller.h"

namespace halozones {

namespace {

// Builds the clause that names the failed write step for the WriteFailed message. The outcome is
// taken by value so its reason can be trimmed without changing the caller's copy. Example:
// KeepBackup, target "config.txt" and reason "Access denied." give "the old file could not be kept
// as config.txt.bak (Access denied)".
std::string WriteStepText(WriteOutcome write, const std::string& target) {
    // Only one trailing period is removed, since the caller puts its own period after the closing
    // bracket; an empty reason stays empty and shows as "()".
    if (!write.reason.empty() && write.reason.back() == '.') {
        write.reason.pop_back();  // the reason stands in brackets
    }
    switch (write.failed) {
        case WriteStep::KeepBackup:
            return "the old file could not be kept as " + target + ".bak (" + write.reason + ")";
        case WriteStep::WriteTemporary:
            return target + ".new could not be written (" + write.reason + ")";
        // Replace and None both fall through to the text below, so an outcome whose failed step
        // was never set still gets a "could not be replaced" clause.
        case WriteStep::Replace:
        case WriteStep::None:
            break;
    }
    return target + " could not be replaced (" + write.reason + ")";
}

}  // namespace

// Only a count of exactly 1 is singular; 0 gives "0 values changed".
std::string ChangedValuesText(int count) {
    return count == 1 ? std::string("1 value changed") : std::to_string(count) + " values changed";
}

// Each status maps to one complete message, and every status except Saved begins with "Not
// saved:".
std::string SaveOutcomeText(const SaveOutcome& outcome, const std::string& target) {
    switch (outcome.status) {
        case SaveStatus::Saved:
            return "Saved " + target + " (" + ChangedValuesText(outcome.changedKeys) +
                   "). Halovane reads config.txt when it starts: start it again to use the new "
                   "zones.";
        case SaveStatus::ChangedOnDisk:
            return "Not saved: " + target + " was changed by another program.";
        case SaveStatus::NotOpened:
            return "Not saved: " + target + " could not be read, so it is not written over. " +
                   "Save as writes the zones to another file.";
        case SaveStatus::Refused:
            return "Not saved: Halovane refuses " + target + "; correct it in a text editor first.";
        case SaveStatus::NotReadBack:
            return "Not saved: Halovane would not read the new values back from " + target +
                   " (it reads only its first 256 lines).";
        case SaveStatus::WriteFailed:
            // The clause from WriteStepText has no closing period; this line adds it before the
            // hint.
            return "Not saved: " + WriteStepText(outcome.write, target) +
                   ". Save as writes the zones to another file.";
    }
    // Reached only for a status value outside the named cases; the empty string then means there
    // is no message.
    return {};
}

}  // namespace halozones
