#pragma once
// What an action writes to the process's standard output, caught in a
// temporary file; the output goes back where it was before the result is
// returned, so a failing check of it still shows.

#include <functional>
#include <string>

std::string StandardOutputOf(const std::function<void()>& action);
