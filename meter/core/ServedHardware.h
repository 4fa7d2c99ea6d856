#pragma once
// The boards this program serves, by the hardware type in the parameter store: 2 this meter, 3 the
// sibling model. On any other board the program shows only its wrong-hardware screen, and the
// host cannot take it past that screen. Main thread (the parameter store's).

bool isServedHardware();
