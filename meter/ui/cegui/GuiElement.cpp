/*
 * Both layer passes fall back to draw, so an element overriding that one alone serves both.
 */
#include "meter/ui/cegui/GuiElement.h"

namespace Ui {

void GuiElement::draw(HDC, const RECT&) {}
void GuiElement::drawBackground(HDC dc, const RECT& rect) { draw(dc, rect); }
void GuiElement::drawForeground(HDC dc, const RECT& rect) { draw(dc, rect); }
void GuiElement::tick(bool&) {}
bool GuiElement::isVisible() { return true; }

}  // namespace Ui
