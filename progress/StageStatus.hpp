#pragma once

// Stored value of "KEY_STAGE_STATUS<n>". Only ever moves forward.
enum StageStatus {
    Locked = 0,
    Open = 1,
    Cleared = 2,
};
