// The numbers of the logger's line, named once: its two speeds, the bits a byte takes on the
// wire, and the times the download keeps to. Everything that sets a speed or a timer, or
// paces or measures the line, takes them from here.
#pragma once

#include <chrono>

// NMEA sentences, and every command the program sends.
inline constexpr int kSentenceBitsPerSecond = 4800;
// The binary frames of a pilot-event or track transfer (the fast mode).
inline constexpr int kBinaryBitsPerSecond = 38400;
// Start bit, 8 data bits, stop bit.
inline constexpr int kBitsPerByte = 10;
inline constexpr int kSentenceBytesPerSecond = kSentenceBitsPerSecond / kBitsPerByte;  // 480
inline constexpr int kBinaryBytesPerSecond = kBinaryBitsPerSecond / kBitsPerByte;      // 3840

// ModeTimer: from a pilot-event or track request to the switch to the fast mode.
inline constexpr std::chrono::milliseconds kModeTimerInterval{100};
// TimeoutTimer: no download event for this long raises the timeout (and repeats the
// identification request while no logger answers).
inline constexpr std::chrono::milliseconds kTimeoutTimerInterval{1000};
// No byte from the logger for this long during a transfer stops it as stalled.
inline constexpr std::chrono::seconds kStallInterval{5};
// The link's reconnect check: how often a device that vanished is looked for.
inline constexpr std::chrono::milliseconds kReconnectTimerInterval{1000};
// The logger sends its time sentences once a second, on the second, between transfers.
inline constexpr std::chrono::seconds kTimeSentenceInterval{1};
