#pragma once

namespace tavrin {

// Ends the process with `status` without running the destructors of static objects or the
// functions registered with atexit. Called by a program once its own objects are gone (windows,
// stores, the application object): work on the pools that outlive them (a render still running
// at the end of the time given to saving edits, a wait for one) may still be running, and a
// normal exit would tear down the libraries under it (OpenCV's parallel runtime, Qt's statics)
// while it uses them. What such work leaves unfinished is what a kill leaves, which
// the next start repairs. The standard streams are flushed first, and a sanitizer build runs its
// leak check, as a normal exit would.
[[noreturn]] void endProcess(int status);

} // namespace tavrin
