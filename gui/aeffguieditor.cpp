/*
 * Defers update requests through an atomic flag to the next idle, where update runs before the
 * frame draws, so its changes can appear in the same pass.
 */
#include "gui/aeffguieditor.h"

#include "gui/canimknob.h"
#include "gui/cframe.h"
#include "vst2/audioeffect.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e) {}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(ERect** r)
{
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow)
{
    updateFlag = true;
    return AEffEditor::open(parentWindow);
}

void AEffGUIEditor::idle()
{
    // Exchange clears the flag before update runs, so a request made during update is kept for the
    // next idle.
    if (updateFlag.exchange(false))
        update();
    if (frame)
        frame->idle();
}

void AEffGUIEditor::postUpdate()
{
    updateFlag = true;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    CAnimKnob::setKnobMode(mode);
    return true;
}

bool AEffGUIEditor::onWheel(float)
{
    return false;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::draw(ERect*)
{
    if (frame)
        frame->draw();
}

void AEffGUIEditor::doIdleStuff()
{
    if (effect)
        effect->callHost(audioMasterIdle);
}
