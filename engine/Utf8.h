#pragma once

#include <cstddef>

namespace tg
{
/** True when the bytes are well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing past
    U+10FFFF and no sequence cut short. The framework's text type takes malformed bytes as they are
    and then steps over a terminator or copies more than it sized for, so text from outside is
    checked with this before it becomes one. Zero bytes count as text. Any thread. */
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;
} // namespace tg
