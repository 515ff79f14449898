// The engine's SRTP layer tests its ciphers on NSS whenever a media factory
// is built, and NSS loads and unloads its soft token each time unless it is
// already initialised. The phone keeps no certificates or keys in NSS, so it
// initialises NSS once, without a database, before the engine starts. NSS
// comes with the engine's libraries; it is reached by name so the phone does
// not link it itself. The start-up's device count builds such a factory
// too, so it calls this first as well.
#pragma once

void InitialiseEngineCryptoOnce();
