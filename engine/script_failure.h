#pragma once
// Where a script run stopped and what it expected there, for a caller that
// shows it to a person. The engine itself prints and logs nothing.

#include <cstddef>
#include <string>

struct ScriptFailure {
  // Of the token at which the run stopped, in the script text as given (before
  // its variables were expanded), counted from 1; columns in characters. 0
  // where no failure is known.
  std::size_t line = 0;
  std::size_t column = 0;
  // What the engine expected there, for example "expected a value type after '='".
  std::string expected;
};
