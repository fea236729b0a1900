#pragma once

#include <QByteArray>
#include <sys/types.h>

// Permission bits deny nothing to root, so a test of files or folders that cannot be read means
// something only when it runs as an ordinary user.
namespace tavrin::test {

// The user (and group) id of unprivileged runs: TAVRIN_TEST_UNPRIVILEGED_UID when set, else the
// first id from 64000 up that names no user and no group, so that it owns nothing on the machine.
uid_t unprivilegedUserId();

// As root: runs the current test again in a child process of this executable as the unprivileged
// user (no supplementary groups), with a home and temporary folder of its own, reports what the
// child printed as a failure of this test when it did not pass, and returns true; the caller then
// returns. As any other user: returns false, and the caller runs the test itself.
//
//     if (test::rerunAsUnprivilegedUser()) return;
bool rerunAsUnprivilegedUser();

// Removes a file or a folder with all it holds, named by the bytes of its path: Qt cannot remove
// names that are not UTF-8, so a test that makes such names removes them with this.
void removeTree(const QByteArray& path);

} // namespace tavrin::test
