#pragma once

// The maker's web page and support address, shown in the About dialog.
namespace contact {
inline constexpr const char webAddress[] = "https://scindex.example.org/";
inline constexpr const char supportMail[] = "support@scindex.example.org";
} // namespace contact
