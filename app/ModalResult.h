// The results a modal form ends with. Plain constants: any thread.
#pragma once

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;
