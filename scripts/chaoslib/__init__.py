"""The chaos runs' shared walk and the models of the two programs (see scripts/chaos)."""
