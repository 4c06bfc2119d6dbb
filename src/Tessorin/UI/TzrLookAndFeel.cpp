/*
 * Keeps one look-and-feel for the whole process, created by the first GetShared() call and
 * installed as JUCE's default. Its holder withdraws it again at JUCE's shutdown.
 */
#include "Tessorin/UI/TzrLookAndFeel.h"

namespace tzr
{
namespace
{
/** Owns the shared look-and-feel until JUCE's shutdown, which runs after the last editor has gone. */
class TzrLookAndFeelHolder : public juce::DeletedAtShutdown
{
  public:
    ~TzrLookAndFeelHolder() override
    {
        // A default installed by someone else is left alone. This must run before the lookAndFeel
        // member is destroyed, or JUCE would keep a dangling default.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        clearSingletonInstance();
    }

    TzrLookAndFeel lookAndFeel;

    // This variant takes no lock, so getInstance() belongs on one thread.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(TzrLookAndFeelHolder)
};

JUCE_IMPLEMENT_SINGLETON(TzrLookAndFeelHolder)
} // namespace

TzrLookAndFeel::TzrLookAndFeel()
{
    setColour(headerBackgroundColourId, juce::Colour(0xff2b2d31));
    setColour(headerTextColourId, juce::Colour(0xffe8e8e8));
    setColour(mainAreaBackgroundColourId, juce::Colour(0xff3a3d42));
    setColour(keyboardStripBackgroundColourId, juce::Colour(0xff202225));
    setColour(juce::ResizableWindow::backgroundColourId, juce::Colour(0xff3a3d42));
}

TzrLookAndFeel& TzrLookAndFeel::GetShared()
{
    TzrLookAndFeelHolder* holder = TzrLookAndFeelHolder::getInstance();
    // Checked on each call, so a default replaced in the meantime is put back.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &holder->lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(&holder->lookAndFeel);
    return holder->lookAndFeel;
}
} // namespace tzr
