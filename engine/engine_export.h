/*
 * Exports marked symbols while the engine is built and imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>
#if defined(MIVORA_ENGINE_BUILD)
#define MIVORA_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define MIVORA_ENGINE_EXPORT Q_DECL_IMPORT
#endif
