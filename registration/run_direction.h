#pragma once
// Which way a run goes over the items: zurreg registers them, zurunreg takes
// them back.

enum class RunDirection { kRegister, kUnregister };
