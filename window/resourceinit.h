#pragma once

/// Registers the app's images (":/iconoption/icons/..."). They are compiled into the static core
/// library, whose resource object the linker would otherwise drop; every window calls this before
/// it builds its form. Safe to call more than once.
void initAppResources();
