// layer document
