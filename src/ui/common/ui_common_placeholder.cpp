// Message dialogs, gauge and look helpers live here.
