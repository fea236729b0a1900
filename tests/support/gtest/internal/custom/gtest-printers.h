// GoogleTest's place for a project's own value printers: its gtest-printers.h includes this file
// last. tests/support is on the include path of every test (and of the precompiled GoogleTest
// header), ahead of the system folders, so this file stands in for the installed, empty one and
// every file that sees GoogleTest also sees our printers, whatever else it includes.
#pragma once

#include "TestPrinters.h"
