/*
 * Builds a plain JUCE component that keeps neither constructor argument.
 */
#include "Vyr/UI/Library/ResultsView.h"

ResultsView::ResultsView(vyr::EngineProxy&, vyr::LibraryBrowserContext&) {}
