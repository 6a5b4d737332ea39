#pragma once

class QWidget;

namespace brindo {

// Keeps the ordinary arrow pointer over a small control, whatever pointer the
// window under it would otherwise show (a text beam over the list, a hand).
namespace ArrowPointer {

void apply(QWidget& control);

} // namespace ArrowPointer

} // namespace brindo
