#pragma once

// Registers the writers of "BMP", "JPG", "JPEG", "PNG" and "PDF" that are not registered yet.
void RegisterImageFormats();
