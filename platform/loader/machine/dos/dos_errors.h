// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The error codes the DOS machine gives programs (AX with CF set, and
// function 59h's extended error), every one of them named here once. The
// drive table's own statuses (platform/dos_status.h) are the same numbers
// for the codes both know; 150 and 152 there are the critical errors that
// reach a program through INT 24h instead.

#include "platform/dos_status.h"

namespace dos::dos_error {

constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = status::kFileNotFound;      // 2
constexpr int kPathNotFound = status::kPathNotFound;      // 3
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = status::kAccessDenied;      // 5
constexpr int kInvalidHandle = 6;
constexpr int kMemoryBlocksDestroyed = 7;
constexpr int kNotEnoughMemory = status::kNotEnoughMemory;  // 8
constexpr int kInvalidBlock = 9;
constexpr int kInvalidFormat = status::kInvalidFormat;    // 11
constexpr int kInvalidDrive = status::kInvalidDrive;      // 15
constexpr int kNoMoreFiles = 18;
constexpr int kWriteProtectedDisk = 19;
constexpr int kSeekError = 25;
constexpr int kFileExists = 80;
constexpr int kFailedByCriticalError = 83;  // Fail answered to INT 24h

// True for the drive table's statuses that reach a program through INT 24h
// (a write-protected medium, a drive not ready) rather than as an error code.
constexpr bool IsCritical(int code) { return code == status::kWriteProtected || code == status::kDriveNotReady; }

}  // namespace dos::dos_error
