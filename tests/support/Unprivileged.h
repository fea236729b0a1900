#pragma once

#include <QByteArray>
#include <sys/types.h>

// Permission bits deny nothing to root, so a test of files or folders that cannot be read means
// something only when it runs as an ordinary user.
namespace tavrin::test {

// The user (and group) id of unprivileged runs: TAVRIN_TEST_UNPRIVILEGED_UID when set, else the
// first id from 64000 up that names no user and no group, so that it owns nothing on the machine.
uid_t unprivilegedUserId();

// Whether permission bits may deny this process nothing: it holds a capability that overrides
// them for reading (CAP_DAC_OVERRIDE, or CAP_DAC_READ_SEARCH alone), as root normally does.
bool overridesPermissions();

// While permission bits deny this process nothing: runs the current test again in a child
// process of this executable as the unprivileged user (no supplementary groups), or as root
// without those capabilities where that user cannot reach the executable, with a home and
// temporary folder of its own, reports what the child printed as a failure of this test when it
// did not pass, and returns true; the caller then returns. Otherwise: returns false, and the
// caller runs the test itself.
//
//     if (test::rerunAsUnprivilegedUser()) return;
bool rerunAsUnprivilegedUser();

// Removes a file or a folder with all it holds, named by the bytes of its path: Qt cannot remove
// names that are not UTF-8, so a test that makes such names removes them with this.
void removeTree(const QByteArray& path);

} // namespace tavrin::test
