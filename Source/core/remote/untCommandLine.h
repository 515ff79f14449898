// Dial strings handed over by a second start of the phone: the argument
// block that travels between the two processes, and how the running phone
// interprets each argument. No sockets here; the rendezvous that carries
// the block lives with the start-up (untStartup).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// Marks a block as ours; anything else is refused.
inline constexpr std::uint32_t ARGUMENT_BLOCK_TAG = 0xDE1F1DABu;

// The two requests a second start sends, numbered as the desktop messages
// they stand for: the argument block, then the plain wake-up request.
inline constexpr std::uint32_t WM_COPYDATA = 0x004Au;
inline constexpr std::uint32_t WM_USER_PLUS_1 = 0x0401u;

// The running phone's answer to a block it took.
inline constexpr std::int32_t ARGUMENT_BLOCK_ACCEPTED = 1;

// A block larger than this is refused unread (a command line is far shorter).
inline constexpr std::uint32_t ARGUMENT_BLOCK_MAX_BYTES = 1u << 20;

inline constexpr const char *INVALID_ARGUMENT_BLOCK_TEXT =
    "Invalid data structure passed in WM_COPYDATA";

// The text area: each argument as UTF-16LE followed by one NUL code unit,
// then one more NUL.
[[nodiscard]] QByteArray BuildArgumentText(const QStringList &vArgs);
// The whole block: tag and byte count (32-bit little-endian each), then
// the text area.
[[nodiscard]] QByteArray BuildArgumentBlock(const QStringList &vArgs);

// The arguments of a text area, in order, up to the first empty one. The
// walk also stops at the end of the area, so a block without its final NUL
// (or with an odd byte count) never reads past what was sent.
[[nodiscard]] QStringList WalkArgumentText(const QByteArray &baText);

// The part of a dial argument after "dial_string=tel:" or
// "dial_string=callto:", counted from the start of the whole argument and
// trimmed of blanks and control characters; empty when neither is there.
[[nodiscard]] QString DialTargetOfArgument(const QString &sArgument);

// What an accepted dial argument does to the phone.
class ICommandArgumentTarget {
public:
    virtual ~ICommandArgumentTarget() = default;
    // As a click on the tray icon: back on screen and in front.
    virtual void RestoreFromTray() = 0;
    virtual bool SetWindowFlash(bool bEnable) = 0;
    virtual bool Dial(const QString &sNumber) = 0;
};

// Interprets one forwarded argument with the URL settings of MyConfigInfo:
// when enabled and the argument carries a number, restores and flashes the
// window and dials the dial prefix + the number through KeepDialChars.
// False only when something failed.
bool HandleCommandArgument(ICommandArgumentTarget &target, const QString &sArgument);
