#pragma once

namespace toolcommon {

/// Set (to anything) in docsmith's environment: an output whose folder is a symbolic link is refused
/// ("cannot write 'path': the folder is a symbolic link") instead of followed. The app sets it for
/// the subfolders it checked; docsmith run by hand follows links as it always has.
inline constexpr char noLinkedFoldersVariable[] = "DOCSMITH_NO_LINKED_FOLDERS";

} // namespace toolcommon
