// The results a modal window ends with: mrOk when its OK button closed it, mrCancel when its
// Cancel button, Esc or its close box did; mrNone while it is open. Plain constants, any thread.
#pragma once

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;
