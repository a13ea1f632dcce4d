#pragma once
// The fake declares the whole surface in one header.
#include <windows.h>
